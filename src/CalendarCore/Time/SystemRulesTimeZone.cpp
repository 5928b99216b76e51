/*
 * Answers ICU's questions about a zone by handing them on to one shared set of rules. The object
 * is a rule-based zone in its own right, but its base part holds little more than an identifier
 * and a placeholder rule, so a method left to the base would answer from the placeholder. Copying,
 * cloning and comparing work on the shared pointer first, which keeps them cheap. The shared rules
 * must be non-null and already completed when they are passed in, as they are const here and
 * nothing completes them later.
 */
#include "CalendarCore/Time/SystemRulesTimeZone.h"

#include <unicode/tzrule.h>

namespace vantrel {

// The base needs a first rule and takes ownership of it; this one has the real raw offset and no
// daylight saving. The base is initialized before rules_, so rules can still be read here and is
// moved from afterwards.
SystemRulesTimeZone::SystemRulesTimeZone(std::shared_ptr<const icu::RuleBasedTimeZone> rules,
                                         const icu::UnicodeString& id)
    : icu::RuleBasedTimeZone(id, new icu::InitialTimeZoneRule(id, rules->getRawOffset(), 0)), rules_(std::move(rules))
{}

// Copying the base copies just the placeholder rule, while the real transitions stay shared
// through the pointer.
SystemRulesTimeZone::SystemRulesTimeZone(const SystemRulesTimeZone& other)
    : icu::RuleBasedTimeZone(other), rules_(other.rules_)
{}

SystemRulesTimeZone* SystemRulesTimeZone::clone() const
{
    return new SystemRulesTimeZone(*this);
}

UClassID SystemRulesTimeZone::getDynamicClassID() const
{
    return getStaticClassID();
}

UClassID SystemRulesTimeZone::getStaticClassID()
{
    // The address of this variable is the class ID, so its value is of no importance. It has to be
    // static for each call to return the same address.
    static char classID = 0;
    return &classID;
}

bool SystemRulesTimeZone::operator==(const icu::TimeZone& that) const
{
    const auto* same = dynamic_cast<const SystemRulesTimeZone*>(&that);
    if (same == nullptr)
        return false;
    icu::UnicodeString mine, theirs;
    getID(mine);
    that.getID(theirs);
    // Equality needs both the identifier and the rules to match. The pointer test comes first, as
    // copies of one zone share their rules and need no comparison rule by rule.
    return mine == theirs && (same->rules_ == rules_ || rules_->hasSameRules(*same->rules_));
}

int32_t SystemRulesTimeZone::getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek,
                                       int32_t millis, UErrorCode& status) const
{
    return rules_->getOffset(era, year, month, day, dayOfWeek, millis, status);
}

int32_t SystemRulesTimeZone::getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek,
                                       int32_t millis, int32_t monthLength, UErrorCode& status) const
{
    return rules_->getOffset(era, year, month, day, dayOfWeek, millis, monthLength, status);
}

void SystemRulesTimeZone::getOffset(UDate date, UBool local, int32_t& rawOffset, int32_t& dstOffset,
                                    UErrorCode& status) const
{
    rules_->getOffset(date, local, rawOffset, dstOffset, status);
}

void SystemRulesTimeZone::getOffsetFromLocal(UDate date, UTimeZoneLocalOption nonExistingTimeOpt,
                                             UTimeZoneLocalOption duplicatedTimeOpt, int32_t& rawOffset,
                                             int32_t& dstOffset, UErrorCode& status) const
{
    rules_->getOffsetFromLocal(date, nonExistingTimeOpt, duplicatedTimeOpt, rawOffset, dstOffset, status);
}

int32_t SystemRulesTimeZone::getRawOffset() const
{
    return rules_->getRawOffset();
}

UBool SystemRulesTimeZone::useDaylightTime() const
{
    return rules_->useDaylightTime();
}

UBool SystemRulesTimeZone::inDaylightTime(UDate date, UErrorCode& status) const
{
    int32_t raw = 0, dst = 0;
    // The false argument says that date is a UTC instant, not local wall time. A failing status
    // gives false, whatever the offsets hold.
    rules_->getOffset(date, false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

int32_t SystemRulesTimeZone::getDSTSavings() const
{
    return rules_->getDSTSavings();
}

UBool SystemRulesTimeZone::hasSameRules(const icu::TimeZone& other) const
{
    // Another zone of this class is unwrapped first, since its base part holds the placeholder and
    // does not speak for its rules. Identifiers play no part here, unlike in operator==.
    if (const auto* same = dynamic_cast<const SystemRulesTimeZone*>(&other))
        return same->rules_ == rules_ || rules_->hasSameRules(*same->rules_);
    return rules_->hasSameRules(other);
}

UBool SystemRulesTimeZone::getNextTransition(UDate base, UBool inclusive, icu::TimeZoneTransition& result) const
{
    return rules_->getNextTransition(base, inclusive, result);
}

UBool SystemRulesTimeZone::getPreviousTransition(UDate base, UBool inclusive, icu::TimeZoneTransition& result) const
{
    return rules_->getPreviousTransition(base, inclusive, result);
}

int32_t SystemRulesTimeZone::countTransitionRules(UErrorCode& status) const
{
    return rules_->countTransitionRules(status);
}

void SystemRulesTimeZone::getTimeZoneRules(const icu::InitialTimeZoneRule*& initial,
                                           const icu::TimeZoneRule* trsrules[], int32_t& trscount,
                                           UErrorCode& status) const
{
    // trscount goes in as the capacity of trsrules and comes out as the number filled in. The
    // pointers handed out belong to the shared rules, so they must not be deleted or outlive them.
    rules_->getTimeZoneRules(initial, trsrules, trscount, status);
}

} // namespace vantrel
