#pragma once

// The application's answer to "may we read the user's calendar events?":
// not asked yet, granted or denied, derived from the events half of the
// calendar store's authorization (write-only, denied and restricted all
// count as denied). The calendar service has no per-application
// permission: access reads as granted while the service answers and as
// denied otherwise, and asking for it only reads it again.
//
// Readings are asynchronous (the store is reached on the event service's
// executor); each answer is assigned as the source delivers it on the main
// queue, and every assignment tells the observers, also when the state did
// not change. Main thread only.

#include "CalendarCore/Items/EventSnapshot.h"
#include "Platform/LifetimeGuard.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

namespace vantrel {

class EventService;

// Where the access state is read and requested: the event service, or a
// test double. Completions run on the main queue, never inside the call that
// asked (the event service posts them to its deliverOn).
class CalendarAccessSource {
public:
    virtual ~CalendarAccessSource() = default;
    virtual void authorization(std::function<void(EventSnapshot::Authorization)> done) = 0;
    virtual void requestEventsAccess(std::function<void(bool granted)> done) = 0;
};

// The source over the event service; the service must outlive it.
class EventServiceAccessSource final : public CalendarAccessSource {
public:
    explicit EventServiceAccessSource(EventService& service) : service_(service) {}
    void authorization(std::function<void(EventSnapshot::Authorization)> done) override;
    void requestEventsAccess(std::function<void(bool granted)> done) override;

private:
    EventService& service_;
};

class CalendarAccess final : public QObject {
    Q_OBJECT
public:
    enum class State { notAsked, granted, denied };

    // Starts as notAsked and reads the state at once (refresh()). `source`
    // must outlive this object.
    explicit CalendarAccess(CalendarAccessSource& source);
    ~CalendarAccess() override;

    State state() const { return state_; }
    // Whether a reading has been assigned since construction.
    bool hasRead() const { return reads_ > 0; }

    // Asks the store for access, writes "calendar access request:
    // granted=<true|false>" to the debug log, then reads the state again
    // and assigns it. Returns at once.
    void request();
    // Reads the state and assigns it. Returns at once.
    void refresh();

    static State stateFor(EventSnapshot::AccessState events);
    // "notAsked", "granted", "denied".
    static std::string_view name(State state);

Q_SIGNALS:
    // After each assignment of the state.
    void stateChanged(vantrel::CalendarAccess::State state);

private:
    void assign(State state);

    CalendarAccessSource& source_;
    State state_ = State::notAsked;
    int reads_ = 0;
    LifetimeGuard guard_;
};

} // namespace vantrel
