#pragma once

// The grouped form every settings tab is built of: sections (an optional
// header over a rounded box) holding rows (a label on the left, the control
// on the right; a label over a list or an editor; or one widget across the
// row). A row's control is named after its label for assistive technology,
// here and nowhere else; a section's header is a heading.
//
// Controls made through the form are bound to a settings property
// (SettingsBinding): a change of the control writes the property at once,
// and refresh() reads every bound property again and shows its value
// without calling the setters. A tab calls refresh() when a model it
// observes changes. Main thread only.

#include "Vantrel/Settings/SettingsBinding.h"
#include "Vantrel/Shell/SegmentedControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace vantrel {

class SettingsSection final : public QFrame {
    Q_OBJECT
public:
    explicit SettingsSection(QWidget* parent = nullptr);

    // A row with a label and a control on the right; returns the row, which
    // callers may hide. The control's accessible name is the label's title
    // (see titleOf), unless the control is a push button: its own title says
    // what it does.
    QWidget* addRow(QWidget* label, QWidget* control);
    // A row with the label over the control (a list, an editor), 6 points
    // apart; the control is named alike. Either may be null.
    QWidget* addStackedRow(QWidget* label, QWidget* control);
    // A row of one widget across the box.
    QWidget* addRow(QWidget* content);

    int rowCount() const;

    // The label and the control of each row made with both, in order.
    struct LabelledRow {
        QWidget* label;
        QWidget* control;
    };
    const std::vector<LabelledRow>& labelledRows() const { return labelledRows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The title a row's label shows: a SettingLabel's title (also of the one
    // inside a label made of more, such as a warning glyph and a
    // SettingLabel), or a plain label's text; empty for anything else.
    static QString titleOf(const QWidget& label);
    // The label that shows that title, if any.
    static QLabel* titleLabelOf(QWidget& label);
    void nameAfterLabel(QWidget* label, QWidget* control);

    QVBoxLayout* rows_ = nullptr;
    std::vector<LabelledRow> labelledRows_;
};

class SettingsForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sectionSpacing = 18;

    explicit SettingsForm(QWidget* parent = nullptr);
    // A form made the page's only content, edge to edge.
    static SettingsForm* filling(QWidget& page);

    // A new section at the end; a header is shown above the box when given.
    SettingsSection* addSection(const QString& header = {});

    // Reads every bound property again into its control.
    void refresh();
    // Adds a step to refresh() (for controls the form did not make).
    void onRefresh(std::function<void()> step);

    // A check box (labelled with `title`, empty for none) bound to a flag.
    QCheckBox* toggle(SettingsBinding<bool> binding, const QString& title = {});

    // A menu picker of the entries, bound to the property; the entry equal to
    // the property's value is shown (none when no entry matches).
    template <typename Value>
    QComboBox* menuPicker(SettingsBinding<Value> binding, std::vector<std::pair<QString, Value>> entries)
    {
        auto* combo = new QComboBox(this);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (const auto& entry : entries)
            combo->addItem(entry.first);
        const auto show = [combo, binding, entries] {
            const Value current = binding.get();
            int index = -1;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].second == current) {
                    index = static_cast<int>(i);
                    break;
                }
            }
            if (combo->currentIndex() != index)
                combo->setCurrentIndex(index);
        };
        connect(combo, &QComboBox::activated, combo, [binding, entries, show](int index) {
            if (index >= 0 && index < static_cast<int>(entries.size()))
                binding.set(entries[static_cast<std::size_t>(index)].second);
            show();
        });
        show();
        onRefresh(show);
        return combo;
    }

    // A segmented picker of the entries, bound like menuPicker().
    template <typename Value>
    SegmentedControl* segmented(SettingsBinding<Value> binding, std::vector<std::pair<QString, Value>> entries)
    {
        std::vector<QString> titles;
        for (const auto& entry : entries)
            titles.push_back(entry.first);
        auto* control = new SegmentedControl(titles, this);
        const auto show = [control, binding, entries] {
            const Value current = binding.get();
            int index = -1;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].second == current) {
                    index = static_cast<int>(i);
                    break;
                }
            }
            control->setSelectedIndex(index);
        };
        control->onSelect = [binding, entries, show](int index) {
            if (index >= 0 && index < static_cast<int>(entries.size()))
                binding.set(entries[static_cast<std::size_t>(index)].second);
            show();
        };
        show();
        onRefresh(show);
        return control;
    }

private:
    QVBoxLayout* layout_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
};

} // namespace vantrel
