#include "EventService/Eds/EdsRuleWalker.h"

#include <algorithm>
#include <memory>

namespace vantrel::eds {

namespace {

struct IteratorFree {
    void operator()(icalrecur_iterator* iterator) const { icalrecur_iterator_free(iterator); }
};

} // namespace

bool RuleWalker::isSubDaily(const icalrecurrencetype& rule)
{
    return rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
           rule.freq == ICAL_HOURLY_RECURRENCE || isSet(rule.by_second) || isSet(rule.by_minute) || isSet(rule.by_hour);
}

std::optional<RuleWalker> RuleWalker::make(icalcomponent* master, const ReadContext& context)
{
    if (icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY) != nullptr ||
        icalcomponent_get_first_property(master, ICAL_EXRULE_PROPERTY) != nullptr)
        return std::nullopt;
    icalproperty* ruleProperty = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    if (ruleProperty == nullptr || icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY) != nullptr)
        return std::nullopt;
    RuleWalker walker;
    walker.rule_ = icalproperty_get_rrule(ruleProperty);
    if (!isSubDaily(walker.rule_) || walker.rule_.rscale != nullptr || walker.rule_.interval < 1 ||
        walker.rule_.count < 0)
        return std::nullopt;

    icalproperty* startProperty = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    const auto start = timeProperty(master, ICAL_DTSTART_PROPERTY, &context);
    if (startProperty == nullptr || !start || start->is_date || lostItsZone(startProperty, *start))
        return std::nullopt;
    walker.start_ = *start;
    if (icaltime_is_utc(walker.start_))
        walker.zone_ = icaltimezone_get_utc_timezone();
    else if (walker.start_.zone != nullptr)
        walker.zone_ = const_cast<icaltimezone*>(walker.start_.zone);
    else
        walker.zone_ = builtinZone(context.calendar.timeZone().identifier());
    if (walker.zone_ == nullptr)
        return std::nullopt;
    walker.start_.zone = walker.zone_;
    const auto secondsOf = [&walker](icaltimetype time) {
        if (isFloating(time))
            time.zone = walker.zone_;
        return static_cast<std::int64_t>(icaltime_as_timet_with_zone(time, const_cast<icaltimezone*>(time.zone)));
    };
    const std::int64_t startSeconds = secondsOf(walker.start_);

    if (icalproperty* endProperty = icalcomponent_get_first_property(master, ICAL_DTEND_PROPERTY)) {
        const auto end = timeProperty(master, ICAL_DTEND_PROPERTY, &context);
        if (!end || end->is_date || lostItsZone(endProperty, *end))
            return std::nullopt;
        walker.length_ = std::max<std::int64_t>(secondsOf(*end) - startSeconds, 0);
    } else if (icalproperty* duration = icalcomponent_get_first_property(master, ICAL_DURATION_PROPERTY)) {
        walker.length_ = std::max<std::int64_t>(icaldurationtype_as_int(icalproperty_get_duration(duration)), 0);
    }

    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype removed = propertyTime(property, &context);
        if (icaltime_is_null_time(removed) || !icaltime_is_valid_time(removed) || removed.is_date ||
            lostItsZone(property, removed))
            return std::nullopt;
        walker.removed_.push_back(secondsOf(removed));
    }
    std::sort(walker.removed_.begin(), walker.removed_.end());

    if (std::unique_ptr<icalrecur_iterator, IteratorFree>(icalrecur_iterator_new(walker.rule_, walker.start_)) ==
        nullptr)
        return std::nullopt;
    return walker;
}

std::optional<icaltimetype> RuleWalker::walkStartBefore(std::int64_t before) const
{
    constexpr std::int64_t secondsPerDay = 86'400;
    std::int64_t period = 0;
    switch (rule_.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        period = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        period = 60;
        break;
    case ICAL_HOURLY_RECURRENCE:
        period = 3'600;
        break;
    case ICAL_DAILY_RECURRENCE:
        period = secondsPerDay;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        period = 7 * secondsPerDay;
        break;
    default:
        // Months and years differ in length: libical's own jump, which finds
        // their periods.
        return std::nullopt;
    }
    period *= rule_.interval;

    // libical counts periods on the wall clock of the start's zone. Where the
    // clocks go back in the day after `before`, an instance after it may show
    // an earlier wall-clock time than `before` does.
    const auto wallSeconds = [this](std::int64_t at) {
        icaltimetype wall = icaltime_from_timet_with_zone(static_cast<time_t>(at), 0, zone_);
        wall.zone = nullptr;
        return static_cast<std::int64_t>(icaltime_as_timet(wall));
    };
    const std::int64_t latest =
        std::min(wallSeconds(before), wallSeconds(before + secondsPerDay) - secondsPerDay) - period;
    icaltimetype start = start_;
    start.zone = nullptr;
    const std::int64_t periods = (latest - static_cast<std::int64_t>(icaltime_as_timet(start))) / period;
    start = start_;
    if (periods <= 0)
        return start;
    // Moved on by whole periods on the wall clock, where the rule counts them.
    const std::int64_t seconds = periods * period;
    icaltime_adjust(&start, static_cast<int>(seconds / secondsPerDay), 0, 0, static_cast<int>(seconds % secondsPerDay));
    return start;
}

RuleWalker::Walk RuleWalker::instances(Instant from, Instant to, std::size_t limit) const
{
    Walk walk;
    const std::int64_t first = wholeSecondsSince1970(from);
    const std::int64_t last = wholeSecondsSince1970(to);
    if (last <= first)
        return walk;
    const auto secondsOf = [this](const icaltimetype& time) {
        return static_cast<std::int64_t>(icaltime_as_timet_with_zone(time, zone_));
    };
    const auto removed = [this](std::int64_t at) { return std::binary_search(removed_.begin(), removed_.end(), at); };
    const auto overlaps = [&](std::int64_t at) { return at < last && (at + length_ > first || at >= first); };
    const auto instanceAt = [this](icaltimetype start) {
        start.zone = zone_;
        icaltimetype end = start;
        icaltime_adjust(&end, 0, 0, 0, static_cast<int>(std::min<std::int64_t>(length_, 0x7fffffff)));
        return Instance{start, end};
    };

    const std::int64_t startSeconds = secondsOf(start_);
    // Without COUNT the walk may begin near the first instance that can still
    // run into the window; with it every instance from the start counts.
    // libical's icalrecur_iterator_set_start misplaces rules by the second,
    // minute or hour (it keeps DTSTART's hour when the new start's is earlier
    // and loses the interval's count from DTSTART, so a window can miss its
    // first hour or all of it): those and rules by the day or week begin
    // instead at a later DTSTART of their own, in step with the first.
    const bool skipsAhead = rule_.count == 0 && startSeconds < first - length_;
    const std::optional<icaltimetype> laterStart = skipsAhead ? walkStartBefore(first - length_) : std::nullopt;
    std::unique_ptr<icalrecur_iterator, IteratorFree> iterator(
        icalrecur_iterator_new(rule_, laterStart.value_or(start_)));
    if (!iterator)
        return walk;
    if (skipsAhead && !laterStart)
        icalrecur_iterator_set_start(iterator.get(),
                                     icaltime_from_timet_with_zone(static_cast<time_t>(first - length_), 0, zone_));

    // DTSTART is an instance whether the rule gives it or not.
    const bool startShown = overlaps(startSeconds) && !removed(startSeconds);
    if (startShown && limit > 0)
        walk.instances.push_back(instanceAt(start_));
    for (std::size_t steps = 0;; ++steps) {
        if (steps == maximumSteps) {
            walk.cut = true;
            break;
        }
        const icaltimetype next = icalrecur_iterator_next(iterator.get());
        if (icaltime_is_null_time(next))
            break;
        const std::int64_t at = secondsOf(next);
        if (at >= last)
            break;
        if (at == startSeconds || !overlaps(at) || removed(at))
            continue;
        if (walk.instances.size() >= limit) {
            walk.cut = true;
            break;
        }
        walk.instances.push_back(instanceAt(next));
    }
    if (startShown && limit == 0)
        walk.cut = true;
    return walk;
}

} // namespace vantrel::eds
