/*
 * Exposes the painted month grid to assistive technology as a widget whose children are its
 * headers, week numbers, days and row-count handle. A child holds just the view and a key and
 * looks its element up in the view's current list at each query, so it follows the content without
 * being told. The grid's own interface hands children out by key through a cache, which keeps one
 * interface per key. Pressing a day goes back to the view, which passes it on as a selection.
 */
#include "Vantrel/Panel/Views/MonthGridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <mutex>
#include <set>
#include <string>

#include "CalendarCore/Planning/MonthGridLayout.h"
#include "Vantrel/Panel/Views/AccessibleElementCache.h"
#include "Vantrel/Panel/Views/MonthGridView.h"

namespace vantrel {

namespace {

using Element = MonthGridView::AccessibleElement;

// One painted element, with no QObject behind it, so its validity rests on the view and the key.
// Once the view is gone or the key has left the grid, the queries answer with empty values, no
// role and an invalid state; new ones must allow for a missing element too.
class GridElementAccessible : public QAccessibleInterface,
                              public QAccessibleActionInterface,
                              public QAccessibleValueInterface {
public:
    GridElementAccessible(MonthGridView* view, std::string key) : view_(view), key_(std::move(key)) {}

    bool isValid() const override { return view_ && element().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const auto e = element();
        if (!e)
            return {};
        if (t == QAccessible::Name)
            return QString::fromStdString(e->name);
        // The handle alone has a value as text, the same row count that currentValue() reports:
        // "6" for six rows.
        if (t == QAccessible::Value && e->kind == Element::Kind::handle)
            return QString::number(view_->content().layout.rowCount());
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto e = element();
        if (!e || !view_ || !view_->isVisible())
            return {}; // no place on screen while the panel is hidden
        // Element rectangles are in the view's coordinates; the corner is moved to the screen and
        // the size stays.
        return QRect(view_->mapToGlobal(e->rect.topLeft()), e->rect.size());
    }
    QAccessible::Role role() const override
    {
        const auto e = element();
        if (!e)
            return QAccessible::NoRole;
        switch (e->kind) {
        case Element::Kind::header:
            return QAccessible::ColumnHeader;
        case Element::Kind::week:
            return QAccessible::StaticText;
        case Element::Kind::day:
            return QAccessible::Button;
        case Element::Kind::handle:
            return QAccessible::Slider;
        }
        return QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto e = element();
        if (!e) {
            s.invalid = true;
            return s;
        }
        // Hidden differs from invalid: the elements of a hidden grid still exist and can be asked
        // for their names.
        s.invisible = !view_->isVisible();
        if (e->kind == Element::Kind::day) {
            s.selectable = true;
            s.focusable = true;
            const bool selected = e->date && *e->date == view_->content().selectedDate;
            s.selected = selected;
            // Only while the keyboard is in the grid, not in quick entry,
            // the agenda or the strip.
            s.focused = selected && view_->content().hasKeyboardFocus && view_->isVisible() &&
                        view_->window()->isActiveWindow();
        }
        return s;
    }

    // Actions are offered by days and a value by the handle, although the class implements both
    // for all kinds. The casts matter: each base lies at its own address inside the object, and
    // the void pointer must carry that of the interface asked for.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        const auto e = element();
        if (type == QAccessible::ActionInterface && e && e->kind == Element::Kind::day)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface && e && e->kind == Element::Kind::handle)
            return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    // Action: press selects the day.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        const auto e = element();
        // The element is looked up again here, since the day may have left the grid after the
        // action was offered.
        if (name == pressAction() && e && e->date && view_)
            view_->pressAccessibleDay(*e->date);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Value: the row count.
    QVariant currentValue() const override
    {
        return view_ ? QVariant(static_cast<int>(view_->content().layout.rowCount())) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return static_cast<int>(MonthGridLayout::maximumRowCount); }
    QVariant minimumValue() const override { return static_cast<int>(MonthGridLayout::minimumRowCount); }
    QVariant minimumStepSize() const override { return 1; }

    const std::string& key() const { return key_; }

private:
    // Searches by key rather than by index, because indices shift when week numbers come or go.
    // Each call builds the view's whole list, so a method should call it once and keep the result.
    std::optional<Element> element() const
    {
        if (!view_)
            return std::nullopt;
        for (auto& e : view_->accessibleElements())
            if (e.key == key_)
                return e;
        return std::nullopt;
    }

    // Turns null when the view is destroyed, which an interface still held by a client can
    // outlive.
    QPointer<MonthGridView> view_;
    std::string key_;
};

// The grid keeps the elements of its cells and drops those whose key left.
class MonthGridWidgetAccessible : public QAccessibleWidget {
public:
    // The cache gets a way to ask for the keys, not a copy of them, so it sees those of the view's
    // content at that moment.
    explicit MonthGridWidgetAccessible(MonthGridView* view)
        : QAccessibleWidget(view, QAccessible::Grouping),
          elements_(view, &MonthGridView::accessibleElementsChanged, [this] { return currentKeys(); })
    {}

    MonthGridView* view() const { return static_cast<MonthGridView*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return view()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(view()->accessibleElements().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto elements = view()->accessibleElements();
        // A client may hold an index from an earlier, longer list; it gets null.
        if (index < 0 || static_cast<std::size_t>(index) >= elements.size())
            return nullptr;
        return interfaceFor(elements[static_cast<std::size_t>(index)].key);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An interface of another class has no key to compare and is no child of the grid.
        const auto* element = dynamic_cast<const GridElementAccessible*>(child);
        if (!element)
            return -1;
        const auto elements = view()->accessibleElements();
        // The key is compared, not the pointer, and the index found is the one that child() takes.
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].key == element->key())
                return static_cast<int>(i);
        return -1;
    }
    // The selected day while the keyboard is in the grid.
    QAccessibleInterface* focusChild() const override
    {
        if (!view()->content().hasKeyboardFocus)
            return nullptr;
        return dayElement(view()->content().selectedDate);
    }
    QAccessibleInterface* dayElement(DayDate date) const
    {
        // Checked first, because interfaceFor() would otherwise be asked for an element whose key
        // the grid does not have.
        if (!view()->content().layout.contains(date))
            return nullptr;
        return interfaceFor(MonthGridView::dayKey(date));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The query comes in screen coordinates, while the element rectangles are in the view's
        // own.
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        for (const auto& e : view()->accessibleElements())
            if (e.kind != Element::Kind::handle && e.rect.contains(local))
                return interfaceFor(e.key);
        return nullptr;
    }

private:
    QAccessibleInterface* interfaceFor(const std::string& key) const
    {
        // The lambda makes the element when the cache needs a new one; otherwise the same day
        // gives the same interface from query to query.
        return elements_.element(key, [&] { return new GridElementAccessible(view(), key); });
    }
    std::set<std::string> currentKeys() const
    {
        std::set<std::string> keys;
        for (const auto& e : view()->accessibleElements())
            keys.insert(e.key);
        return keys;
    }

    // Mutable because const queries such as child() and focusChild() add elements to it.
    mutable AccessibleElementCache<std::string> elements_;
};

} // namespace

QAccessibleInterface* MonthGridAccessible::factory(const QString& className, QObject* object)
{
    // The name has to match the class with its namespace, as Qt's meta-object reports it. For
    // other objects null lets Qt go on to its other factories.
    if (className == QLatin1String("vantrel::MonthGridView") && object && object->isWidgetType())
        return new MonthGridWidgetAccessible(static_cast<MonthGridView*>(object));
    return nullptr;
}

QAccessibleInterface* MonthGridAccessible::day(MonthGridView& view, DayDate date)
{
    // The cast gives null when the interface Qt returns is not the one made here, and then there
    // is no day element either.
    auto* grid = dynamic_cast<MonthGridWidgetAccessible*>(QAccessible::queryAccessibleInterface(&view));
    return grid ? grid->dayElement(date) : nullptr;
}

void MonthGridAccessible::install()
{
    // The constructor of each grid calls this, so calls after the first must do nothing.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&MonthGridAccessible::factory); });
}

} // namespace vantrel
