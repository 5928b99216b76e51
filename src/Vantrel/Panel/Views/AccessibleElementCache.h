#pragma once
// The accessible elements of a view that draws its parts itself (agenda rows
// and their controls, month-grid cells): one interface per key, registered
// with Qt's accessibility cache the first time it is asked for and reused
// while its key stays in the view. When the view says that its parts changed,
// the elements whose key left are deleted and assistive technology is told
// that the children were reordered; the rest go with the cache.
//
// The cache belongs to the view's own accessible interface, which may go
// before the view (a debug snapshot drops the interfaces of item views to read
// them afresh): the connection to the view's signal ends with the cache.

#include <QAccessible>
#include <QObject>

#include <functional>
#include <map>
#include <set>
#include <utility>

namespace vantrel {

template <typename Key>
class AccessibleElementCache {
public:
    using Keys = std::set<Key>;

    // Prunes whenever `view` emits `changed`; `currentKeys` gives the keys the
    // view holds at that moment.
    template <typename View, typename Signal>
    AccessibleElementCache(View* view, Signal changed, std::function<Keys()> currentKeys)
        : view_(view), currentKeys_(std::move(currentKeys)),
          pruning_(QObject::connect(view, changed, view, [this] { prune(); }))
    {}
    ~AccessibleElementCache()
    {
        QObject::disconnect(pruning_);
        for (const auto& [key, id] : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }
    AccessibleElementCache(const AccessibleElementCache&) = delete;
    AccessibleElementCache& operator=(const AccessibleElementCache&) = delete;

    // The element of `key`; `make()` builds it (a new interface, which then
    // belongs to Qt's cache) the first time.
    template <typename Make>
    QAccessibleInterface* element(const Key& key, Make&& make)
    {
        if (const auto found = ids_.find(key); found != ids_.end())
            return QAccessible::accessibleInterface(found->second);
        QAccessibleInterface* element = std::forward<Make>(make)();
        ids_.emplace(key, QAccessible::registerAccessibleInterface(element));
        return element;
    }

private:
    void prune()
    {
        const Keys keep = currentKeys_();
        for (auto it = ids_.begin(); it != ids_.end();) {
            if (!keep.contains(it->first)) {
                QAccessible::deleteAccessibleInterface(it->second);
                it = ids_.erase(it);
            } else {
                ++it;
            }
        }
        if (QAccessible::isActive()) {
            QAccessibleEvent event(view_, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        }
    }

    QObject* view_;
    std::function<Keys()> currentKeys_;
    std::map<Key, QAccessible::Id> ids_;
    QMetaObject::Connection pruning_;
};

} // namespace vantrel
