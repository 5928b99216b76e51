#pragma once

// What the status item controller hands to the desktop's tray: the badge
// pictures, the label beside it (with its width guide), the tooltip and the
// right-click menu; and what comes back, told to its host: clicks and chosen
// menu entries.
// Implemented by the tray item (a StatusNotifierItem of our own, with Qt's
// tray icon as the fallback) and by an in-memory presenter in tests.
// Main thread only.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace vantrel {

struct TrayMenuEntry {
    int id = 0;
    QString label; // empty for a separator
    bool separator = false;
    bool enabled = true;
    bool visible = true;
    friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

struct TrayMenu {
    // The ids of the menu's entries.
    enum Id : int { title = 1, showCalendar, separatorTop, settings, separatorBottom, checkForUpdates, quit };
    std::vector<TrayMenuEntry> entries;
    const TrayMenuEntry* entry(int id) const;
    TrayMenuEntry* entry(int id);
    friend bool operator==(const TrayMenu&, const TrayMenu&) = default;

    // The item's menu: the whole title (hidden while there is none; choosing
    // it shows the calendar), "Show Calendar", a separator, "Settings…", a
    // separator, "Check for Updates…", "Quit Vantrel".
    static TrayMenu standard();
};

class TrayPresenterHost;

class TrayPresenter {
public:
    enum class Click { primary, secondary };

    virtual ~TrayPresenter() = default;

    // Pictures of the badge at the sizes hosts ask for (each its own height).
    virtual void setIcons(const QList<QImage>& icons) = 0;
    // The title beside the badge ("" for none) and the widest text it will
    // take while it looks like this.
    virtual void setLabel(const QString& label, const QString& guide) = 0;
    // The tooltip; `icons` (may be empty) stand beside it where hosts show one.
    virtual void setToolTip(const QString& title, const QString& text, const QList<QImage>& icons = {}) = 0;
    virtual void setMenu(const TrayMenu& menu) = 0;
    // The item's spoken title ("Vantrel, Tuesday, December 15, 2026, a
    // meeting can be joined"), for hosts that read one; the item's own
    // title stays "Vantrel".
    virtual void setAccessibleDescription(const QString& text) { (void)text; }
    // Whether the host shows the label beside the badge. Where it does not,
    // the badge stays even with "Show icon" off: an item of no picture and
    // an unshown label could not be seen or clicked.
    virtual bool drawsLabels() const { return true; }

    // Set by the one that drives the presenter; without one (null) clicks
    // and chosen menu entries go nowhere. The host outlives the presenter or
    // unsets itself.
    void setHost(TrayPresenterHost* host) { host_ = host; }

protected:
    // What the presenter heard from the desktop, told to its host.
    void reportClick(Click click, std::optional<QRect> anchor) const;
    void reportMenuEntry(int entryId) const;

private:
    TrayPresenterHost* host_ = nullptr;
};

// What a tray presenter tells the one that drives it: clicks on the item and
// the menu entries chosen. The status item controller answers it in the
// running program (and the tray item for the presenters it shows through);
// tests record.
class TrayPresenterHost {
public:
    virtual ~TrayPresenterHost() = default;

    // A click on the item, with where the item is on the desktop (global
    // coordinates) when the desktop's tray says: the tray icon's geometry,
    // or the point a StatusNotifierItem host passes with the click (a 1 x 1
    // rectangle); none when it gives no place (0, 0).
    virtual void onClick(TrayPresenter::Click click, std::optional<QRect> anchor) = 0;
    virtual void onMenuEntry(int entryId) = 0;

protected:
    TrayPresenterHost() = default;
    TrayPresenterHost(const TrayPresenterHost&) = default;
    TrayPresenterHost& operator=(const TrayPresenterHost&) = default;
};

inline void TrayPresenter::reportClick(Click click, std::optional<QRect> anchor) const
{
    if (host_)
        host_->onClick(click, anchor);
}

inline void TrayPresenter::reportMenuEntry(int entryId) const
{
    if (host_)
        host_->onMenuEntry(entryId);
}

} // namespace vantrel
