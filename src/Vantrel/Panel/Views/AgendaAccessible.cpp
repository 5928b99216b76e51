/*
 * Gives assistive technology a tree for an agenda that draws its own rows: a list, its rows, and
 * under a row the control it shows. Qt reaches the list through the installed factory, and the
 * list creates row and control elements on demand through its cache. An element stores just the
 * view and a key of row id and part, and looks up the row in the view's current content for each
 * question, so its answers follow the content. Actions go back to the view through
 * pressAccessible.
 */
#include "Vantrel/Panel/Views/AgendaAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "CalendarCore/Support/UntrustedText.h"
#include "Vantrel/Panel/Views/AccessibleElementCache.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"
#include "Vantrel/Panel/Views/AgendaView.h"

namespace vantrel {

namespace {

using Part = AgendaView::AccessiblePart;
using ElementKey = std::pair<std::string, Part>;

// The controls of an item row, in reading order.
std::vector<Part> controlsOf(const AgendaContent& content, const AgendaRow& row)
{
    std::vector<Part> parts;
    const DayItem* item = row.item();
    if (!item)
        return parts;
    // The two controls exclude each other: a reminder gets its checkbox even if it has a meeting
    // link. Join depends on content.now, so a row can gain or lose it as time passes.
    if (item->isReminder)
        parts.push_back(Part::checkbox);
    else if (item->meetingLink && AgendaRowText::isJoinable(*item, content.now))
        parts.push_back(Part::join);
    return parts;
}

// The pointer refers into content.rows and must not be kept beyond the current question, since new
// content may replace the rows.
const AgendaRow* rowWithID(const AgendaContent& content, const std::string& id)
{
    for (const auto& row : content.rows) {
        if (row.id() == id)
            return &row;
    }
    return nullptr;
}

// Declared ahead because list and elements refer to each other; the list's methods that need the
// full class are defined below it.
class AgendaElementAccessible;

// The list keeps the elements of its rows and their controls, and drops
// those whose row or control left.
class AgendaListAccessible : public QAccessibleWidget {
public:
    // The keys are read while contentChanged is being delivered, so the view must already hold its
    // new content when it emits the signal.
    explicit AgendaListAccessible(AgendaView* view)
        : QAccessibleWidget(view, QAccessible::List),
          elements_(view, &AgendaView::contentChanged, [this] { return currentKeys(); })
    {}

    AgendaView* view() const { return static_cast<AgendaView*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return view()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    // The children are the rows alone; child widgets such as the viewport are not listed. child
    // and indexOfChild use the same order.
    int childCount() const override { return static_cast<int>(view()->content().rows.size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto& rows = view()->content().rows;
        if (index < 0 || static_cast<std::size_t>(index) >= rows.size())
            return nullptr;
        return element({rows[static_cast<std::size_t>(index)].id(), Part::row});
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    // The focused row, while the keyboard is in the agenda.
    QAccessibleInterface* focusChild() const override
    {
        // The focused id may name a row that is not in the content; row() then gives null.
        const auto& id = view()->content().focusedRowID;
        return id ? row(*id) : nullptr;
    }
    QAccessibleInterface* row(const std::string& id) const
    {
        return rowWithID(view()->content(), id) ? element({id, Part::row}) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Qt asks in screen coordinates, while rowAt expects those of the viewport.
        const auto row = view()->rowAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        if (!row)
            return nullptr;
        return child(*row);
    }

    QAccessibleInterface* element(const ElementKey& key) const;

private:
    // Every row, and the controls each row shows now.
    std::set<ElementKey> currentKeys() const
    {
        // Uses the same controlsOf as the elements, so the cache and the tree agree. A joinable
        // row "a" yields the keys (a, row) and (a, join); once it can't be joined, the next change
        // deletes the join element and keeps the row's.
        std::set<ElementKey> keys;
        const AgendaContent& content = view()->content();
        for (const auto& row : content.rows) {
            keys.emplace(row.id(), Part::row);
            for (const Part part : controlsOf(content, row))
                keys.emplace(row.id(), part);
        }
        return keys;
    }

    // Mutable because Qt's questions are const, yet the first one for a key creates its element.
    mutable AccessibleElementCache<ElementKey> elements_;
};

// One class serves rows and controls; the part in the key decides parent, children, name, role and
// state. An element can outlive its row until the cache is pruned, so a missing row has to be a
// normal case in its methods.
class AgendaElementAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AgendaElementAccessible(AgendaView* view, ElementKey key) : view_(view), key_(std::move(key)) {}

    const ElementKey& key() const { return key_; }

    // The order matters: exists() dereferences the row for a control, so the row must be checked
    // first.
    bool isValid() const override { return view_ && row() != nullptr && exists(); }
    // No QObject stands behind a drawn part; Qt knows the element by the id it got at
    // registration.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        if (!view_)
            return nullptr;
        if (key_.second == Part::row)
            return list();
        // Asks the list's cache instead of building a row, so the parent is the same interface
        // that the list hands out as its child.
        return list() ? list()->element({key_.first, Part::row}) : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        // Empty for a control, which ends the tree at that level.
        const auto parts = controls();
        if (index < 0 || static_cast<std::size_t>(index) >= parts.size() || !list())
            return nullptr;
        return list()->element({key_.first, parts[static_cast<std::size_t>(index)]});
    }
    int childCount() const override { return static_cast<int>(controls().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* element = dynamic_cast<const AgendaElementAccessible*>(child);
        // The row id has to match as well: the join control of another row has the same part but
        // is not a child here.
        if (!element || element->key_.first != key_.first)
            return -1;
        const auto parts = controls();
        const auto found = std::find(parts.begin(), parts.end(), element->key_.second);
        return found == parts.end() ? -1 : static_cast<int>(found - parts.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        // Null means that the point is on no control and so belongs to the row itself.
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const AgendaRow* r = row();
        // Just the name is provided; other kinds of text, and elements whose row left, give an
        // empty string.
        if (!r || !view_ || t != QAccessible::Name)
            return {};
        const AgendaContent& content = view_->content();
        const DayItem* item = r->item();
        switch (key_.second) {
        case Part::row:
            return QString::fromStdString(AgendaRowText::rowAccessibilityLabel(*r, content.selectedDate, content.today,
                                                                               content.now, content.formatting));
        case Part::checkbox:
            return item ? QStringLiteral("Complete ") + QString::fromStdString(isolatedText(item->title)) : QString();
        case Part::join:
            return item && item->meetingLink
                       ? QStringLiteral("Join ") + QString::fromStdString(item->meetingLink->providerName) +
                             QStringLiteral(" meeting")
                       : QString();
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!view_ || !view_->isVisible())
            return {}; // no place on screen while the panel is hidden
        const auto local = view_->accessibleRect(key_.first, key_.second);
        if (!local)
            return {};
        // The view's rectangle is relative to the viewport. Moving its corner to the screen is
        // enough, as the size stays the same.
        return QRect(view_->viewport()->mapToGlobal(local->topLeft()), local->size());
    }
    QAccessible::Role role() const override
    {
        const AgendaRow* r = row();
        if (!r)
            return QAccessible::NoRole;
        // Item rows and the overdue heading can be pressed and so are buttons; other rows are
        // plain list items. interface_cast relies on this distinction to offer actions.
        switch (key_.second) {
        case Part::row:
            return r->item() || r->kindCase() == AgendaRow::KindCase::overdueHeading ? QAccessible::Button
                                                                                     : QAccessible::ListItem;
        case Part::checkbox:
            return QAccessible::CheckBox;
        case Part::join:
            return QAccessible::Button;
        }
        return QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const AgendaRow* r = row();
        if (!r) {
            s.invalid = true;
            return s;
        }
        const DayItem* item = r->item();
        s.invisible = !view_->isVisible();
        // A row scrolled out of the viewport is offscreen, not invisible; invisible is for a
        // hidden view, where the position is not examined.
        if (!s.invisible) {
            const auto local = view_->accessibleRect(key_.first, key_.second);
            s.offscreen = !local || !view_->viewport()->rect().intersects(*local);
        }
        if (key_.second == Part::row && item) {
            s.focusable = true;
            // The panel model keeps a focused row only while the keyboard is
            // in the agenda.
            s.focused = view_->content().focusedRowID == r->id() && !s.invisible && view_->window()->isActiveWindow();
        }
        if (key_.second == Part::checkbox && item) {
            s.checkable = true;
            s.checked = item->isCompleted;
            // The checkbox of a future occurrence is reported as present but disabled.
            s.disabled = item->isFutureOccurrence;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: the action interface is the second
        // base class, so its address differs from that of the object, and Qt would otherwise call
        // through the wrong one.
        if (type == QAccessible::ActionInterface && role() != QAccessible::ListItem)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        // Toggle comes first as the checkbox's natural action. Both names lead to the same press
        // in doAction.
        if (key_.second == Part::checkbox)
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (view_ && (name == pressAction() || name == toggleAction()))
            view_->pressAccessible(key_.first, key_.second);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AgendaListAccessible* list() const
    {
        // Looked up each time and not stored, because the list's interface can be dropped and made
        // afresh while the view lives on. The result is null if the view has another kind of
        // interface.
        return view_ ? dynamic_cast<AgendaListAccessible*>(QAccessible::queryAccessibleInterface(view_.data()))
                     : nullptr;
    }
    const AgendaRow* row() const { return view_ ? rowWithID(view_->content(), key_.first) : nullptr; }
    std::vector<Part> controls() const
    {
        const AgendaRow* r = row();
        if (!r || key_.second != Part::row)
            return {};
        return controlsOf(view_->content(), *r);
    }
    bool exists() const
    {
        // A row's presence was established by the caller; for a control, the row must still show
        // it, so a join element turns invalid when its meeting is no longer joinable.
        if (key_.second == Part::row)
            return true;
        const auto parts = controlsOf(view_->content(), *row());
        return std::find(parts.begin(), parts.end(), key_.second) != parts.end();
    }

    // Becomes null when the view is destroyed, which lets elements that Qt still holds answer
    // without it.
    QPointer<AgendaView> view_;
    ElementKey key_;
};

int AgendaListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* element = dynamic_cast<const AgendaElementAccessible*>(child);
    // Controls are children of their rows, not of the list, so they have no index here.
    if (!element || element->key().second != Part::row)
        return -1;
    const auto& rows = view()->content().rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id() == element->key().first)
            return static_cast<int>(i);
    }
    return -1;
}

QAccessibleInterface* AgendaListAccessible::element(const ElementKey& key) const
{
    // The lambda runs for a new key only. Qt's cache then owns the element, and it is deleted
    // through its id.
    return elements_.element(key, [&] { return new AgendaElementAccessible(view(), key); });
}

} // namespace

QAccessibleInterface* AgendaAccessible::factory(const QString& className, QObject* object)
{
    // The name must include the namespace, as the meta-object reports it. Returning null lets Qt
    // go on to other factories.
    if (className == QLatin1String("vantrel::AgendaView") && object && object->isWidgetType())
        return new AgendaListAccessible(static_cast<AgendaView*>(object));
    return nullptr;
}

QAccessibleInterface* AgendaAccessible::row(AgendaView& view, const std::string& rowID)
{
    // The query creates the list if the view has none yet. The result is null if the factory was
    // not installed or the row is not in the content.
    auto* list = dynamic_cast<AgendaListAccessible*>(QAccessible::queryAccessibleInterface(&view));
    return list ? list->row(rowID) : nullptr;
}

void AgendaAccessible::install()
{
    // Repeated calls register the factory once. The first must come before anything asks for the
    // view's interface, because Qt keeps the interface it made for an object.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&AgendaAccessible::factory); });
}

} // namespace vantrel
