#pragma once
// The system's rules of a zone as ICU sees them. Every copy shares one
// completed icu::RuleBasedTimeZone (only ever read), since a copy of that
// works out all its transitions again: calendars and formatters copy the
// zone they are given, and this copy costs a reference count instead.
//
// It is a RuleBasedTimeZone to ICU as well (its own base stays an empty,
// never completed one; every question goes to the shared rules): ICU's name
// formatting reads the transitions of the four zone types it knows, and
// takes a path for other zones that compares the wrong offsets.
//
// Thread-safe for reading, as ICU zones are.

#include <memory>

#include <unicode/rbtz.h>

namespace vantrel {

class SystemRulesTimeZone final : public icu::RuleBasedTimeZone {
public:
    SystemRulesTimeZone(std::shared_ptr<const icu::RuleBasedTimeZone> rules, const icu::UnicodeString& id);
    SystemRulesTimeZone(const SystemRulesTimeZone& other);
    SystemRulesTimeZone& operator=(const SystemRulesTimeZone&) = delete;

    SystemRulesTimeZone* clone() const override;
    UClassID getDynamicClassID() const override;
    static UClassID getStaticClassID();

    bool operator==(const icu::TimeZone& that) const override;
    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek, int32_t millis,
                      UErrorCode& status) const override;
    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek, int32_t millis,
                      int32_t monthLength, UErrorCode& status) const override;
    void getOffset(UDate date, UBool local, int32_t& rawOffset, int32_t& dstOffset, UErrorCode& status) const override;
    void getOffsetFromLocal(UDate date, UTimeZoneLocalOption nonExistingTimeOpt, UTimeZoneLocalOption duplicatedTimeOpt,
                            int32_t& rawOffset, int32_t& dstOffset, UErrorCode& status) const override;
    // The rules are the system's: they are not changed in place.
    void setRawOffset(int32_t) override {}
    int32_t getRawOffset() const override;
    UBool useDaylightTime() const override;
    UBool inDaylightTime(UDate date, UErrorCode& status) const override;
    int32_t getDSTSavings() const override;
    UBool hasSameRules(const icu::TimeZone& other) const override;
    UBool getNextTransition(UDate base, UBool inclusive, icu::TimeZoneTransition& result) const override;
    UBool getPreviousTransition(UDate base, UBool inclusive, icu::TimeZoneTransition& result) const override;
    int32_t countTransitionRules(UErrorCode& status) const override;
    void getTimeZoneRules(const icu::InitialTimeZoneRule*& initial, const icu::TimeZoneRule* trsrules[],
                          int32_t& trscount, UErrorCode& status) const override;

private:
    std::shared_ptr<const icu::RuleBasedTimeZone> rules_;
};

} // namespace vantrel
