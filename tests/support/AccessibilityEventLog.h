#pragma once
// Records what the application tells assistive technology while it lives, in
// place of the platform's bridge (Qt's AT-SPI adaptor on the desktop): each
// event's type, and the name, description and role its element has at that
// moment. Accessibility is switched on meanwhile, as a screen reader
// connecting to the AT-SPI bridge switches it on. One at a time; main
// thread only.

#include <QAccessible>

#include <string>
#include <vector>

// Qt hands events to an update handler only while the platform's
// accessibility is active, and only a platform's bridge activates it: the
// offscreen platform has none. These three members of Qt's platform API
// (exported, in no public header) reach the platform's accessibility so the
// log can switch it on and off as a bridge would.
class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    QPlatformAccessibility* accessibility() const;
};
class QGuiApplicationPrivate {
public:
    static QPlatformIntegration* platform_integration;
};

namespace vantrel::testsupport {

class AccessibilityEventLog {
public:
    struct Entry {
        QAccessible::Event type = QAccessible::Focus;
        std::string name;
        std::string description;
        QAccessible::Role role = QAccessible::NoRole;
    };

    AccessibilityEventLog()
    {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&record);
        wasActive_ = QAccessible::isActive();
        setActive(true);
    }
    ~AccessibilityEventLog()
    {
        setActive(wasActive_);
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    AccessibilityEventLog(const AccessibilityEventLog&) = delete;
    AccessibilityEventLog& operator=(const AccessibilityEventLog&) = delete;

    std::vector<Entry> entries;

    // The names of the elements told to have the focus, in order.
    std::vector<std::string> focused() const { return names(QAccessible::Focus); }
    std::vector<std::string> names(QAccessible::Event type) const
    {
        std::vector<std::string> out;
        for (const Entry& entry : entries)
            if (entry.type == type)
                out.push_back(entry.name);
        return out;
    }
    std::vector<Entry> of(QAccessible::Event type) const
    {
        std::vector<Entry> out;
        for (const Entry& entry : entries)
            if (entry.type == type)
                out.push_back(entry);
        return out;
    }

private:
    static void setActive(bool active)
    {
        if (QPlatformIntegration* platform = QGuiApplicationPrivate::platform_integration)
            if (QPlatformAccessibility* accessibility = platform->accessibility())
                accessibility->setActive(active);
    }
    static AccessibilityEventLog*& current()
    {
        static AccessibilityEventLog* log = nullptr;
        return log;
    }
    static void record(QAccessibleEvent* event)
    {
        AccessibilityEventLog* log = current();
        if (!log)
            return;
        Entry entry;
        entry.type = event->type();
        if (QAccessibleInterface* element = event->accessibleInterface()) {
            entry.name = element->text(QAccessible::Name).toStdString();
            entry.description = element->text(QAccessible::Description).toStdString();
            entry.role = element->role();
        }
        log->entries.push_back(std::move(entry));
    }

    QAccessible::UpdateHandler previous_ = nullptr;
    bool wasActive_ = false;
};

} // namespace vantrel::testsupport
