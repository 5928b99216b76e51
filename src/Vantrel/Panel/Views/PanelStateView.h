#pragma once
// The card that takes the agenda's place when it cannot show events:
// calendar access not fully granted, or no calendar selected. One symbol,
// one title, one message and the one button that resolves it.

#include <QWidget>

#include <variant>

#include "CalendarCore/Planning/PanelMetrics.h"
#include "Vantrel/Panel/Model/PanelDataSource.h"
#include "Vantrel/Panel/Views/PanelPalette.h"
#include "Vantrel/Shell/ApplicationCommands.h"

class QLabel;
class QPushButton;

namespace vantrel {

class GlyphLabel;

class PanelStateView : public QWidget {
    Q_OBJECT
public:
    struct AccessOff {
        PanelAccessState state = PanelAccessState::denied;
        friend bool operator==(const AccessOff&, const AccessOff&) = default;
    };
    struct NoCalendars {
        friend bool operator==(const NoCalendars&, const NoCalendars&) = default;
    };
    using Kind = std::variant<AccessOff, NoCalendars>;

    struct Texts {
        QString symbol;
        QString title;
        QString message;
        QString button;
    };
    static Texts texts(const Kind& kind);

    PanelStateView(Kind kind, PanelMetrics metrics, ApplicationCommands& commands, PanelPalette palette,
                   QWidget* parent = nullptr);
    void setKind(Kind kind);
    void setMetrics(PanelMetrics metrics);
    void setPalette(PanelPalette palette);
    const Kind& kind() const { return kind_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* button() const { return button_; }

    // Opens the desktop's Online Accounts settings when there are any, else
    // the settings window's Calendars tab.
    static void openCalendarAccounts(ApplicationCommands& commands);

private:
    void refresh();
    void pressed();

    Kind kind_;
    PanelMetrics metrics_;
    ApplicationCommands& commands_;
    PanelPalette palette_;
    GlyphLabel* symbol_;
    QLabel* title_;
    QLabel* message_;
    QPushButton* button_;
};

} // namespace vantrel
