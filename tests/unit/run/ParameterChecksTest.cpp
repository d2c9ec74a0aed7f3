// The checks of Start Analysis: which rule fails first with which message,
// for each associativity, with signed comparisons and equal values passing.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "run/ParameterChecks.h"
#include "settings/Defaults.h"

namespace {

// The four messages are compared whole, prefix included, so a changed word in the checks fails the
// cases below. This one is expected when log2MinLineSize exceeds log2MaxLineSize, as 15 does the
// default 14.
const std::string kMinLine = "Invalid Parameters: Min linesize is greater than Max linesize";
// Expected when log2MaxLineSize exceeds log2CacheSize, as the default 14 does a cache of 13; with
// 9 for both, nothing is refused.
const std::string kMaxLine = "Invalid Parameters: Max linesize is greater than cache size";
const std::string kSets = "Invalid Parameters: Min number of sets is greater than Max number of sets";
// The other rules compare two exponents, but this one sets 2^log2LineSize against maxCacheSize, a
// plain size: 2^20 = 1048576 exceeds 524288 and is refused, while 2^19 equals it and passes.
const std::string kFa = "Invalid Parameters: Max cache size is less than linesize";

// One row of the table: change edits a fresh set of defaults, so a row states just what differs
// from them, and message is what the check must then return.
struct Case {
    const char* name;
    std::function<void(settings::Settings&)> change;
    // nullopt means that no rule fails; an empty string would not compare equal to it.
    std::optional<std::string> message;
};

TEST(ParameterChecks, FirstFailingRuleByAssociativity) {
    using S = settings::Settings&;
    // Rows named signed catch an unsigned comparison, in which -5 would become a huge number and
    // exceed 3. The rows around 2^31 and 2^32 catch a shift in 32 bits: where the shift count
    // wraps, 1 << 32 gives 1, which would pass against 524288. A negative exponent is a fraction,
    // so 2^-1 is below 1 but above 0. The rows on ignored fields break the other modes' rules on
    // purpose, and the last three rows break a rule that would apply if the token were matched
    // loosely, without regard to case or blanks.
    const Case cases[] = {
        {"defaults dm", [](S s) { s.associativity = "dm"; }, std::nullopt},
        {"defaults sa", [](S s) { s.associativity = "sa"; }, std::nullopt},
        {"defaults fa", [](S s) { s.associativity = "fa"; }, std::nullopt},

        {"dm all three equal", [](S s) { s.associativity = "dm"; s.log2MinLineSize = s.log2MaxLineSize = s.log2CacheSize = 9; }, std::nullopt},
        {"dm min above max", [](S s) { s.associativity = "dm"; s.log2MinLineSize = 15; }, kMinLine},
        {"dm cache below max line", [](S s) { s.associativity = "dm"; s.log2CacheSize = 13; }, kMaxLine},
        {"dm both fail, first rule wins", [](S s) { s.associativity = "dm"; s.log2MinLineSize = 15; s.log2CacheSize = 13; }, kMinLine},
        {"dm negative min is below max (signed)", [](S s) { s.associativity = "dm"; s.log2MinLineSize = -5; s.log2MaxLineSize = 3; s.log2CacheSize = 3; }, std::nullopt},
        {"dm negative cache is below max line (signed)", [](S s) { s.associativity = "dm"; s.log2MinLineSize = -2; s.log2MaxLineSize = 0; s.log2CacheSize = -1; }, kMaxLine},
        {"dm extremes", [](S s) { s.associativity = "dm"; s.log2MinLineSize = INT_MIN; s.log2MaxLineSize = INT_MAX; s.log2CacheSize = INT_MAX; }, std::nullopt},
        {"dm ignores sa and fa fields", [](S s) { s.associativity = "dm"; s.log2MinSets = 20; s.log2MaxSets = 1; s.log2LineSize = 40; s.maxCacheSize = 0; }, std::nullopt},

        {"sa equal sets", [](S s) { s.associativity = "sa"; s.log2MinSets = s.log2MaxSets = 10; }, std::nullopt},
        {"sa min above max", [](S s) { s.associativity = "sa"; s.log2MinSets = 15; }, kSets},
        {"sa negative min below zero max (signed)", [](S s) { s.associativity = "sa"; s.log2MinSets = -1; s.log2MaxSets = 0; }, std::nullopt},
        {"sa ignores dm and fa fields", [](S s) { s.associativity = "sa"; s.log2MinLineSize = 20; s.log2CacheSize = 0; s.log2LineSize = 40; s.maxCacheSize = 0; }, std::nullopt},

        {"fa 2^19 equals 524288", [](S s) { s.associativity = "fa"; s.log2LineSize = 19; s.maxCacheSize = 524288; }, std::nullopt},
        {"fa 2^20 above 524288", [](S s) { s.associativity = "fa"; s.log2LineSize = 20; s.maxCacheSize = 524288; }, kFa},
        {"fa 2^30 equals 2^30", [](S s) { s.associativity = "fa"; s.log2LineSize = 30; s.maxCacheSize = 1 << 30; }, std::nullopt},
        {"fa 2^30 above 2^30-1", [](S s) { s.associativity = "fa"; s.log2LineSize = 30; s.maxCacheSize = (1 << 30) - 1; }, kFa},
        {"fa 2^31 above the largest size", [](S s) { s.associativity = "fa"; s.log2LineSize = 31; s.maxCacheSize = INT_MAX; }, kFa},
        {"fa 2^32 is not 1", [](S s) { s.associativity = "fa"; s.log2LineSize = 32; s.maxCacheSize = 524288; }, kFa},
        {"fa 2^40", [](S s) { s.associativity = "fa"; s.log2LineSize = 40; s.maxCacheSize = INT_MAX; }, kFa},
        {"fa largest exponent", [](S s) { s.associativity = "fa"; s.log2LineSize = INT_MAX; s.maxCacheSize = INT_MAX; }, kFa},
        {"fa 2^0 equals 1", [](S s) { s.associativity = "fa"; s.log2LineSize = 0; s.maxCacheSize = 1; }, std::nullopt},
        {"fa 2^0 above 0", [](S s) { s.associativity = "fa"; s.log2LineSize = 0; s.maxCacheSize = 0; }, kFa},
        {"fa 2^4 above a negative size", [](S s) { s.associativity = "fa"; s.maxCacheSize = -1; }, kFa},
        {"fa 2^-1 below 1", [](S s) { s.associativity = "fa"; s.log2LineSize = -1; s.maxCacheSize = 1; }, std::nullopt},
        {"fa 2^-1 above 0", [](S s) { s.associativity = "fa"; s.log2LineSize = -1; s.maxCacheSize = 0; }, kFa},
        {"fa 2^-40 above the most negative size", [](S s) { s.associativity = "fa"; s.log2LineSize = -40; s.maxCacheSize = INT_MIN; }, kFa},
        {"fa smallest exponent below 1", [](S s) { s.associativity = "fa"; s.log2LineSize = INT_MIN; s.maxCacheSize = 1; }, std::nullopt},
        {"fa ignores the dm rule", [](S s) { s.associativity = "fa"; s.log2MinLineSize = 15; s.log2MaxLineSize = 14; s.log2CacheSize = 0; }, std::nullopt},
        {"fa ignores the sa rule", [](S s) { s.associativity = "fa"; s.log2MinSets = 15; s.log2MaxSets = 14; }, std::nullopt},

        {"upper-case token has no rules", [](S s) { s.associativity = "DM"; s.log2MinLineSize = 15; }, std::nullopt},
        {"token with a blank has no rules", [](S s) { s.associativity = "fa "; s.log2LineSize = 40; }, std::nullopt},
        {"empty token has no rules", [](S s) { s.associativity = ""; s.log2MinSets = 15; }, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case starts from new defaults, because a field changed by one case would otherwise
        // leak into the next.
        settings::Settings s = settings::defaultSettings();
        c.change(s);
        // Both sides are optionals, so a message where none is expected fails just as a missing or
        // different one does.
        EXPECT_EQ(run::firstFailedCheck(s), c.message) << c.name;
    }
}

// The rule alone, across the whole exponent range around the 32-bit edge.
TEST(ParameterChecks, LineSizeRuleMatchesExactArithmetic) {
    // Sizes on both sides of zero, and 2^30 with its lower neighbour, so that a result off by one
    // at equality shows up.
    const std::int32_t sizes[] = {INT_MIN, -1, 0, 1, 2, 3, 1000, 524288, (1 << 30) - 1, 1 << 30, INT_MAX};
    // From -3 to 33 the exponent passes 31 and 32, where a shift of a 32-bit integer overflows or
    // is undefined.
    for (std::int32_t e = -3; e <= 33; ++e) {
        for (std::int32_t size : sizes) {
            // The expected line size is computed without rounding: the 64-bit shift holds 2^33,
            // and a negative exponent divides, so -3 gives 1/8 = 0.125. Each 32-bit size converts
            // to long double exactly too, which makes the comparison below exact.
            const long double line = e >= 0 ? static_cast<long double>(1ull << e) : 1.0L / (1ull << -e);
            EXPECT_EQ(run::lineExceedsCacheSize(e, size), line > size) << "2^" << e << " vs " << size;
        }
    }
}

}  // namespace
