#pragma once

// What Return and Enter do in one window: they press the window's default
// action when it has one, and they never switch a check box. Some desktops'
// themes (GNOME's) make Return press the focused button as Space does, so
// Return after ticking a check box with the mouse unticked it again instead
// of reaching the window's default button.
//
// While the object lives it watches the application's key presses (an
// application event filter: the focused widget would see them first). A
// Return or Enter press, with Shift or no modifier, meant for the window or
// a widget in it:
// - with an action: runs the action, and the press goes no further;
// - without one: goes no further when it is meant for a checkable button
//   (a check box or a toggle), and on as usual otherwise, so fields and push
//   buttons keep their own Return.
// Releases pass unchanged: a button acts on a release only after its own
// press.
//
// Main thread only; needs a QApplication. The window must outlive the object
// (make it a child of the window).

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vantrel {

class ReturnKey final : public QObject {
public:
    ReturnKey(QWidget& window, std::function<void()> action = {});
    ~ReturnKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> action_;
};

} // namespace vantrel
