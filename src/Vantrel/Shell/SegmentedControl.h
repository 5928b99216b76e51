#pragma once

// A row of joined buttons of which exactly one is chosen (the segmented
// picker of the settings tabs and of the composer's kind).
//
// The chosen segment is plain at a glance in either theme, by more than its
// hue: it is filled with the highlight colour, made light or dark enough
// that its title reads 4.5:1 on it and that it stands 3:1 apart from the
// other segments (drawn on the base colour), and its title is semibold.
// The segments keep their width when the choice moves.
//
// For assistive technology the segments are radio buttons, checked while
// chosen, whose actions choose them as a click does (onSelect is called).

#include <QColor>
#include <QPalette>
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

    // The fill of the chosen segment for `palette`: its highlight colour
    // with the lightness nearest its own at which the highlighted text reads
    // 4.5:1 and the fill stands 3:1 apart from `otherFill(palette)`.
    static QColor chosenFill(const QPalette& palette);
    // The fill of the segments not chosen.
    static QColor otherFill(const QPalette& palette);

    // Called when the user picks a segment.
    std::function<void(int index)> onSelect;

private:
    QButtonGroup* group_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
};

} // namespace vantrel
