/*
 * Supplies accessibility elements for non-editable combo boxes, heading labels and menu buttons,
 * in place of the ones Qt would make. The factory is the centre: once install has registered it,
 * it picks an element class from the widget's type and, for labels and tool buttons, from a
 * dynamic property. The mark functions set that property and discard an element of another kind
 * made earlier. labelFor links a title to its control through the buddy relation, which the combo
 * box element reads for its name and relations.
 */
#include "Vantrel/Shell/AccessibleControls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

#include <algorithm>
#include <mutex>

namespace vantrel::AccessibleControls {

namespace {

// The mark functions write these properties and the factory reads them, so both sides must use the
// same constants.
constexpr const char* headingProperty = "vantrelHeading";
constexpr const char* menuButtonProperty = "vantrelMenuButton";

// The labels in the widget's window whose buddy it is. Qt's own relations
// find only labels beside the widget (of the same parent); a settings row
// keeps its title inside the row's label.
QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
labelsOf(QWidget* widget, QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found)
{
    // Searches the whole window, so a label deep inside another row is found too. Entries already
    // passed in through found are kept, and a label among them is not added a second time.
    for (QLabel* label : widget->window()->findChildren<QLabel*>()) {
        if (label->buddy() != widget)
            continue;
        QAccessibleInterface* labelInterface = QAccessible::queryAccessibleInterface(label);
        const auto known = std::find_if(found.begin(), found.end(),
                                        [labelInterface](const auto& pair) { return pair.first == labelInterface; });
        if (labelInterface && known == found.end())
            found.append({labelInterface, QAccessible::Label});
    }
    return found;
}

// Its chosen entry is also its text: a screen reader takes a pop-up's value
// from its selected list item or else from its text, and the list has no
// selected item while it is closed.
class PopUpAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PopUpAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // The result is a bare pointer, so it must be converted to the text interface first. With two
    // base classes, that part of the object lies at a different address than the object itself.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The chosen entry as read-only text, with no caret and no selection.
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = box()->currentText();
        // The start is clamped first and then serves as the lower bound for the end, so the range
        // can never be reversed. A negative end means the end of the text. For "Monday", (2, -1)
        // gives "nday", and (4, 2) becomes (4, 4) and gives nothing.
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = endOffset < 0 ? static_cast<int>(all.size())
                                  : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(box()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // Reports an empty range at the asked offset along with no attributes, so both output values
    // are set for the caller.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // The name is sought in order: what Qt already has, then the first label whose buddy is the
    // box, then the chosen entry. An unlabelled box is thus still announced as something, unless
    // its entry is blank.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->currentText();
        QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !text.isEmpty())
            return text;
        const auto labels = labelsOf(widget(), {});
        if (!labels.isEmpty())
            text = labels.front().first->text(QAccessible::Name);
        return text.isEmpty() ? box()->currentText() : text;
    }

    // Expanded follows the visibility of the list view at the time of asking, so no open or closed
    // flag has to be kept in step.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        return s;
    }

    // Its list, as Qt's own pop-up has it.
    int childCount() const override { return box()->view() ? 1 : 0; }
    // childCount, child and indexOfChild must agree: the list view is the only child, at index 0,
    // and any other index or element gives null or -1.
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override
    {
        auto found = QAccessibleWidget::relations(match);
        // Labels are added only when the caller's filter includes them. Qt's own matches are
        // handed over as the starting list, so a label Qt has found is not reported twice.
        return match & QAccessible::Label ? labelsOf(widget(), std::move(found)) : found;
    }

    QStringList actionNames() const override
    {
        if (!widget()->isEnabled())
            return {};
        return {showMenuAction(), pressAction()};
    }
    // Both actions do the same: they close an open list and open a closed one. The enabled check
    // is repeated because a client may request an action without asking for the names first.
    void doAction(const QString& actionName) override
    {
        if (!widget()->isEnabled() || (actionName != showMenuAction() && actionName != pressAction()))
            return;
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The cast holds because the constructor accepts nothing but a combo box.
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Gives a label the heading role. Its visible text serves as the name when no other name is found.
class HeadingAccessible final : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return text;
    }
};

class MenuButtonAccessible final : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(QToolButton* button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override
    {
        // The menu is looked up on each request, so a button without one offers no actions until a
        // menu is attached.
        if (!widget()->isEnabled() || !button()->menu())
            return {};
        return {showMenuAction(), pressAction()};
    }
    void doAction(const QString& actionName) override
    {
        if (!widget()->isEnabled() || (actionName != showMenuAction() && actionName != pressAction()))
            return;
        // showMenu() runs the menu until it closes.
        QTimer::singleShot(0, button(), [button = QPointer<QToolButton>(button())] {
            if (button && button->isEnabled())
                button->showMenu();
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

// Qt may have made an element for the widget already (as its text or name
// was set): it is made again, of the marked kind, when next asked for.
template <typename Element>
void forgetElement(QWidget& widget)
{
    // The query itself creates an element if there is none. The property is already set at that
    // point, so such an element has the right kind and stays; only an older one of another class
    // is deleted.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget);
    if (made && !dynamic_cast<Element*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// Returning null leaves the object to Qt's usual handling, as happens for editable combo boxes and
// for labels and tool buttons without a mark. Non-editable combo boxes need no mark, so installing
// the factory affects all of them.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* box = qobject_cast<QComboBox*>(object); box && !box->isEditable())
        return new PopUpAccessible(box);
    if (auto* label = qobject_cast<QLabel*>(object); label && label->property(headingProperty).toBool())
        return new HeadingAccessible(label);
    if (auto* button = qobject_cast<QToolButton*>(object); button && button->property(menuButtonProperty).toBool())
        return new MenuButtonAccessible(button);
    return nullptr;
}

} // namespace

// May be called repeatedly and from several places, and registers the factory once. The mark
// functions call it themselves; a program that uses only combo boxes has to call it directly.
void install()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

void labelFor(QLabel& label, QWidget& control)
{
    // Once a label has a buddy, Qt reads an ampersand in its text as a shortcut marker, so "Date &
    // time" would lose its sign. Such a label is left unlinked. The text has to be set before this
    // call for the check to see it.
    if (label.text().contains(QLatin1Char('&')))
        return;
    label.setBuddy(&control);
}

// The order matters: the factory must be registered and the property set before forgetElement asks
// for the element, or an ordinary one would be made again.
void markHeading(QLabel& label)
{
    install();
    label.setProperty(headingProperty, true);
    forgetElement<HeadingAccessible>(label);
}

// Follows the same order as markHeading. The menu itself may be attached later, since the element
// looks it up when asked.
void markMenuButton(QToolButton& button)
{
    install();
    button.setProperty(menuButtonProperty, true);
    forgetElement<MenuButtonAccessible>(button);
}

} // namespace vantrel::AccessibleControls
