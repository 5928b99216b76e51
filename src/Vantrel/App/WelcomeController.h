#pragma once

// The first-run welcome panel: the application's icon and name, a tagline,
// three short points, and the access section that fits the calendar access
// state (allow, try again, or get started), with the "Open at login" switch.
// A frameless floating panel that opens in the middle of the screen, can
// take focus and is moved by dragging its background; Return presses the
// primary button, Escape presses "Not now" (or closes the panel when access
// is granted and that button is not there); closing it (the menu's Close
// Window) dismisses it. The section follows the access state while the panel
// is open, and the state is read again whenever the application becomes
// active. The tagline and the first point say how the calendar opens: from
// the tray item, or, on a desktop without a tray, with the global shortcut
// or the vantrel://show command.
//
// Main thread only.

#include "CalendarCore/Support/Geometry.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/App/CalendarAccess.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLayout;
class QPushButton;
class QCheckBox;
class QPropertyAnimation;

namespace vantrel {

class LaunchAtLogin;
class SystemAccessibility;
class ThemeController;

// How the calendar opens on this desktop, which the welcome panel tells.
struct WelcomeOpening {
    // A tray shows the item (the day number to click).
    bool tray = true;
    // The global shortcut as the user presses it ("Super+Shift+C"), while
    // one is held; none when it is cleared or could not be grabbed.
    std::optional<QString> shortcut = QStringLiteral("Super+Shift+C");
    // Whether vantrel://show is honoured (URL commands allowed).
    bool urlCommand = false;
    friend bool operator==(const WelcomeOpening&, const WelcomeOpening&) = default;
};

// The panel's whole content; follows the access state it is given.
class WelcomeView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> allowAccess;
        std::function<void()> dismiss;
    };

    using Opening = WelcomeOpening;
    // The tagline, the first point's title and its detail for an opening.
    static QString tagline(const Opening& opening);
    static QString firstPointTitle(const Opening& opening);
    static QString firstPointDetail(const Opening& opening);

    WelcomeView(CalendarAccess& access, LaunchAtLogin& login, const SystemAccessibility& accessibility,
                const ThemeController* theme, Actions actions, Opening opening = {});

    QPushButton* primaryButton() const { return primary_; }
    QPushButton* notNowButton() const { return notNow_; }
    QCheckBox* loginSwitch() const { return login_; }
    QLabel* note() const { return note_; }
    QLabel* grantedLabel() const { return granted_; }

    // Says how the calendar opens (the tray went or came).
    void setOpening(const Opening& opening);
    const Opening& opening() const { return opening_; }
    // Sizes the panel to its fixed width and the height its wrapped texts
    // need at that width (adjustSize alone measures them at their preferred
    // width, which can be wider, and then cuts lines off).
    void fitToWidth();
    // Puts the panel in the middle of its screen's available area and keeps
    // it there until the user drags it: every later fitting re-centres it,
    // and a move the panel did not ask for is undone (a window manager
    // placing it by its own rules, or the window system reporting a stale
    // position after the window manager reparented it; the next resize would
    // otherwise send that stale position back to the server). Once dragged,
    // it stays where the user put it: a new height keeps its top edge (moved
    // up only as far as the available area needs).
    void centre();
    // Whether the panel is still kept in the middle (not dragged since).
    bool isCentred() const { return centred_; }
    // Where centre() puts the panel at its current size.
    QRect centredGeometry() const;
    // Rounded and slightly see-through only under a compositing manager
    // (read when the panel is made); square and opaque otherwise.
    void setCompositing(bool compositing);
    bool compositing() const { return compositing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // A press on the background (or on a text, which takes no clicks) and a
    // move drag the panel.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The access section, one part at a time; each stores the control it makes.
    QLayout* buildAccessSection(LaunchAtLogin& login);
    QPushButton* buildPrimaryButton();
    QWidget* buildGrantedRow();
    QCheckBox* buildLoginSwitch(LaunchAtLogin& login);
    QPushButton* buildNotNowButton();
    void follow(CalendarAccess::State state);
    // Where centre() puts the panel at this size.
    QRect centredGeometry(QSize size) const;
    void keepCentred();
    void showOpening();

    CalendarAccess& access_;
    const SystemAccessibility& accessibility_;
    const ThemeController* theme_;
    Actions actions_;
    QPushButton* primary_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* granted_ = nullptr;
    QCheckBox* login_ = nullptr;
    QPushButton* notNow_ = nullptr;
    QLabel* tagline_ = nullptr;
    QLabel* firstTitle_ = nullptr;
    QLabel* firstDetail_ = nullptr;
    Opening opening_;
    // Where the pointer holds the panel while it is dragged (from its top-left).
    std::optional<QPoint> dragOffset_;
    CalendarAccess::State shown_ = CalendarAccess::State::notAsked;
    bool centred_ = false;
    // The available area of the screen it is centred on, read by centre().
    std::optional<Rect> area_;
    bool compositing_ = true;
    // Moves undone since the panel last placed itself; a window manager that
    // insists on its own place wins after a few, instead of a tug of war.
    int corrections_ = 0;
};

class WelcomeController {
public:
    // Every reference must outlive the controller; `theme` may be null.
    WelcomeController(CalendarAccess& access, SettingsStore& settings, LaunchAtLogin& login,
                      const SystemAccessibility& accessibility, const ThemeController* theme);
    ~WelcomeController();
    WelcomeController(const WelcomeController&) = delete;
    WelcomeController& operator=(const WelcomeController&) = delete;

    // Marks the welcome as seen, reads the access state and shows the panel.
    void show();
    bool isShown() const { return panel_ != nullptr; }
    WelcomeView* panel() const { return panel_.get(); }

    // The application menu's commands, added to the panel when it is made.
    QList<QAction*> menuCommands;

    // How the calendar opens; the panel, when shown, follows at once.
    void setOpening(const WelcomeView::Opening& opening);

private:
    void dismiss();

    CalendarAccess& access_;
    SettingsStore& settings_;
    LaunchAtLogin& login_;
    const SystemAccessibility& accessibility_;
    const ThemeController* theme_;
    WelcomeView::Opening opening_;
    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<WelcomeView, DeleteLater> panel_;
    std::unique_ptr<QPropertyAnimation> fade_;
    // Tells when the panel stands where the window manager put it.
    WindowPlacer placer_;
    QMetaObject::Connection activeObserver_;
};

} // namespace vantrel
