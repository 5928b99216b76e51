#include "Vantrel/Panel/Views/GoToDatePopover.h"

#include "CalendarCore/Support/AsciiCase.h"
#include "Vantrel/Shell/AccessibleRoles.h"
#include "Vantrel/Shell/ReducedMotion.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace vantrel {

namespace {

struct Token {
    bool isNumber = false;
    std::int64_t number = 0;
    std::size_t digits = 0;
    std::string word;
};

std::vector<Token> tokens(std::string_view text)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            Token t{true};
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                if (t.digits < 9)
                    t.number = t.number * 10 + (text[i] - '0');
                ++t.digits;
                ++i;
            }
            out.push_back(t);
        } else if (std::isalpha(c) || c >= 0x80) {
            Token t;
            while (i < text.size() &&
                   (std::isalpha(static_cast<unsigned char>(text[i])) || static_cast<unsigned char>(text[i]) >= 0x80))
                t.word += text[i++];
            t.word = asciiLowered(t.word);
            out.push_back(t);
        } else {
            ++i;
        }
    }
    return out;
}

std::optional<int> monthFromWord(const std::string& word, const DateRangeFormatting& f)
{
    static constexpr std::array<std::string_view, 12> english{"january",   "february", "march",    "april",
                                                              "may",       "june",     "july",     "august",
                                                              "september", "october",  "november", "december"};
    if (word.size() < 3)
        return std::nullopt;
    for (int m = 1; m <= 12; ++m) {
        const std::string_view name = english[static_cast<std::size_t>(m - 1)];
        if (name.substr(0, std::min(name.size(), word.size())) == word && word.size() <= name.size())
            return m;
        const DayDate first = *DayDate::make(2026, m, 15);
        const Instant noon = first.noon(f.calendar());
        for (const char* skeleton : {"MMMM", "MMM"}) {
            std::string local = asciiLowered(f.format(noon, skeleton));
            local.erase(std::remove(local.begin(), local.end(), '.'), local.end());
            if (!local.empty() && local == word)
                return m;
        }
    }
    return std::nullopt;
}

// The order of day, month and year in the locale's numeric date.
std::array<char, 3> numericOrder(const DateRangeFormatting& f)
{
    const std::string pattern = f.patternForSkeleton("yMd");
    std::array<std::pair<std::size_t, char>, 3> at{
        {{pattern.find('y'), 'y'}, {pattern.find('M'), 'M'}, {pattern.find('d'), 'd'}}};
    if (at[0].first == std::string::npos || at[1].first == std::string::npos || at[2].first == std::string::npos)
        return {'M', 'd', 'y'};
    std::sort(at.begin(), at.end());
    return {at[0].second, at[1].second, at[2].second};
}

std::optional<DayDate> make(std::int64_t year, std::int64_t month, std::int64_t day)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    if (year < DayDate::minimumYear)
        return DayDate::minimum;
    if (year > DayDate::maximumYear)
        return DayDate::maximum;
    return DayDate::make(year, month, day);
}

std::int64_t fullYear(const Token& t, DayDate initial)
{
    if (t.digits > 2)
        return t.number;
    // Two digits: the year of that ending within 50 years of the initial day's.
    const std::int64_t century = initial.year() / 100 * 100;
    std::int64_t y = century + t.number;
    if (y > initial.year() + 50)
        y -= 100;
    else if (y < initial.year() - 50)
        y += 100;
    return y;
}

} // namespace

std::optional<DayDate> GoToDateParser::parse(std::string_view text, DayDate initial,
                                             const DateRangeFormatting& formatting)
{
    std::vector<Token> all = tokens(text);
    std::optional<int> month;
    std::vector<Token> numbers;
    for (const Token& t : all) {
        if (t.isNumber) {
            numbers.push_back(t);
        } else if (auto m = monthFromWord(t.word, formatting); m && !month) {
            month = m;
        } else if (t.word == "st" || t.word == "nd" || t.word == "rd" || t.word == "th" || t.word == "of") {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (month) {
        // A month name with a day and an optional year, in either order.
        if (numbers.empty() || numbers.size() > 2)
            return std::nullopt;
        Token dayToken = numbers[0];
        std::optional<Token> yearToken;
        if (numbers.size() == 2) {
            if (numbers[0].digits > 2) {
                yearToken = numbers[0];
                dayToken = numbers[1];
            } else {
                yearToken = numbers[1];
            }
        }
        if (dayToken.digits > 2)
            return std::nullopt;
        return make(yearToken ? fullYear(*yearToken, initial) : initial.year(), *month, dayToken.number);
    }
    if (numbers.size() == 3 && numbers[0].digits >= 3) {
        // ISO order: year, month, day.
        if (numbers[1].digits > 2 || numbers[2].digits > 2)
            return std::nullopt;
        return make(numbers[0].number, numbers[1].number, numbers[2].number);
    }
    if (numbers.size() == 1 && numbers[0].digits == 8) {
        const std::int64_t n = numbers[0].number;
        return make(n / 10000, n / 100 % 100, n % 100);
    }
    if (numbers.size() == 2 || numbers.size() == 3) {
        const auto order = numericOrder(formatting);
        std::int64_t y = initial.year(), m = 0, d = 0;
        std::size_t next = 0;
        for (const char field : order) {
            if (field == 'y') {
                if (numbers.size() == 3)
                    y = fullYear(numbers[next++], initial);
                continue;
            }
            if (next >= numbers.size() || numbers[next].digits > 2)
                return std::nullopt;
            (field == 'M' ? m : d) = numbers[next++].number;
        }
        return make(y, m, d);
    }
    return std::nullopt;
}

std::string GoToDateParser::format(DayDate day, const DateRangeFormatting& formatting)
{
    return formatting.format(day.noon(formatting.calendar()), "yyyyMMdd");
}

GoToDatePopover::GoToDatePopover(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), field_(new QLineEdit(this)),
      goButton_(new QPushButton(QStringLiteral("Go"), this))
{
    AccessibleRoles::install(); // a dialog
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    field_->setFixedWidth(120);
    field_->setAccessibleName(QStringLiteral("Go to date"));
    field_->setClearButtonEnabled(false);
    goButton_->setDefault(true);
    goButton_->setAutoDefault(true);
    layout->addWidget(field_);
    layout->addWidget(goButton_);
    connect(field_, &QLineEdit::returnPressed, this, &GoToDatePopover::go);
    connect(goButton_, &QPushButton::clicked, this, &GoToDatePopover::go);
}

GoToDatePopover::~GoToDatePopover() = default;

void GoToDatePopover::show(QRect anchor, DayDate initial, const DateRangeFormatting& formatting,
                           std::function<void(DayDate)> onGo)
{
    if (isVisible())
        closeQuietly();
    formatting_ = formatting;
    initial_ = initial;
    onGo_ = std::move(onGo);
    field_->setText(QString::fromStdString(GoToDateParser::format(initial, formatting)));
    field_->selectAll();
    adjustSize();
    move(anchor.center().x() - width() / 2, anchor.bottom() + 4);
    if (opening_)
        opening_->stop(); // deleted when stopped
    if (ReducedMotion::isOn()) {
        setWindowOpacity(1.0);
    } else {
        setWindowOpacity(0.0);
        auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(openingMilliseconds);
        fade->setEasingCurve(QEasingCurve::OutQuad);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        opening_ = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    QFrame::show();
    field_->setFocus(Qt::PopupFocusReason);
}

void GoToDatePopover::go()
{
    if (!formatting_)
        return;
    const auto day = GoToDateParser::parse(field_->text().toStdString(), initial_, *formatting_);
    if (!day) {
        QApplication::beep();
        field_->selectAll();
        return;
    }
    if (onGo_)
        onGo_(*day);
    hide(); // hideEvent reports the close once
}

bool GoToDatePopover::handle(QKeyEvent& event)
{
    if (!isVisible() || event.key() != Qt::Key_Escape)
        return false;
    hide();
    return true;
}

void GoToDatePopover::keyPressEvent(QKeyEvent* event)
{
    if (handle(*event)) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void GoToDatePopover::closeQuietly()
{
    closingQuietly_ = true;
    hide();
    closingQuietly_ = false;
}

void GoToDatePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!closingQuietly_ && onClose)
        onClose();
}

} // namespace vantrel
