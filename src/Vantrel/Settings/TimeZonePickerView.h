#pragma once

// The time-zone picker's sheet: a search field, the ranked list of zones and
// Cancel / Add. Up and Down in the field move the highlight, Return and a
// double click add, Escape cancels. It reports through its two actions and
// never closes itself. Views the model; the model outlives it.

#include "Platform/Signal.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vantrel {

class TimeZonePickerModel;
struct TimeZoneOption;

class TimeZonePickerView final : public QWidget {
    Q_OBJECT
public:
    TimeZonePickerView(std::shared_ptr<TimeZonePickerModel> model, std::function<void(TimeZoneOption)> onAdd,
                       std::function<void()> onCancel, QWidget* parent = nullptr);
    ~TimeZonePickerView() override;

    QLineEdit* field() const { return field_; }
    QListWidget* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* emptyLabel() const { return empty_; }
    const std::shared_ptr<TimeZonePickerModel>& model() const { return model_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void addHighlighted();

    std::shared_ptr<TimeZonePickerModel> model_;
    std::function<void(TimeZoneOption)> onAdd_;
    std::function<void()> onCancel_;
    QLineEdit* field_;
    QListWidget* list_;
    QLabel* empty_;
    QPushButton* cancel_;
    QPushButton* add_;
    std::size_t shownCount_ = 0;
    std::string shownQuery_ = "\x01";
    Connection observer_;
};

} // namespace vantrel
