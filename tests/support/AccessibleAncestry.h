#pragma once
// The roles assistive technology meets walking up from an element to the
// application, nearest first (the application itself left out): a screen
// reader takes the first window or frame it meets for the element's window.

#include <QAccessible>

#include <vector>

namespace vantrel::testsupport {

inline std::vector<QAccessible::Role> ancestorRoles(QObject* object)
{
    std::vector<QAccessible::Role> roles;
    QAccessibleInterface* at = QAccessible::queryAccessibleInterface(object);
    while (at && (at = at->parent()) && at->role() != QAccessible::Application)
        roles.push_back(at->role());
    return roles;
}

// Roles AT-SPI reads as a window of its own ("frame", "dialog", "window").
inline bool isWindowRole(QAccessible::Role role)
{
    return role == QAccessible::Window || role == QAccessible::Dialog || role == QAccessible::Border;
}

} // namespace vantrel::testsupport
