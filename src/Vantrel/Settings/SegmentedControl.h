#pragma once

// A row of joined buttons of which exactly one is chosen (the segmented
// picker of the settings tabs).

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace vantrel {

class SegmentedControl final : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const std::vector<QString>& titles, QWidget* parent = nullptr);

    int selectedIndex() const;
    // Selects without calling onSelect; -1 selects nothing.
    void setSelectedIndex(int index);
    QAbstractButton* button(int index) const;
    int count() const { return static_cast<int>(buttons_.size()); }

    // Called when the user picks a segment.
    std::function<void(int index)> onSelect;

private:
    QButtonGroup* group_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
};

} // namespace vantrel
