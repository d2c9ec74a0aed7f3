// Which fields each associativity mode enables, and the tokens of the modes.
#include "settings/Modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using settings::Associativity;
using settings::Field;

struct ModeCase {
    Associativity mode;
    const char* token;
    std::set<Field> enabled;  // of the switched fields
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.token; }

class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, EnablesExactlyItsFields) {
    const ModeCase& c = GetParam();
    for (Field field : settings::switchedFields) {
        // Comparing the two truth values checks both directions: a field missing from the mode
        // fails, and so does one it should not have.
        EXPECT_EQ(settings::usesField(c.mode, field), c.enabled.count(field) == 1)
            << c.token << " field " << static_cast<int>(field);
    }
}

// MaxTraceLength is not among the switched fields, so the loop above never reaches it and it is
// checked apart.
TEST_P(ModeTable, UsesMaxTraceLength) {
    EXPECT_TRUE(settings::usesField(GetParam().mode, Field::MaxTraceLength));
}

// The two conversions must be inverses, so a token changed in one of them alone fails here.
TEST_P(ModeTable, TokenRoundTrips) {
    const ModeCase& c = GetParam();
    EXPECT_STREQ(settings::tokenOf(c.mode), c.token);
    EXPECT_EQ(settings::associativityFromToken(c.token), c.mode);
}

// The token doubles as the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, ModeTable, ::testing::Values(
    ModeCase{Associativity::DirectMapped, "dm",
             {Field::Log2MinLineSize, Field::Log2MaxLineSize, Field::Log2CacheSize}},
    ModeCase{Associativity::SetAssociative, "sa",
             {Field::Log2LineSize, Field::Log2MinSets, Field::Log2MaxSets, Field::Log2MaxAssoc}},
    ModeCase{Associativity::FullyAssociative, "fa",
             {Field::Log2LineSize, Field::CacheSizeInterval, Field::MaxCacheSize}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.token); });

// The order in which the dialog switches the label and edit pairs.
TEST(ModeTable, SwitchingOrderStartsWithLineSize) {
    const std::array<Field, 9> expected = {
        Field::Log2LineSize, Field::Log2MinLineSize, Field::Log2MaxLineSize,
        Field::Log2CacheSize, Field::CacheSizeInterval, Field::MaxCacheSize,
        Field::Log2MinSets, Field::Log2MaxSets, Field::Log2MaxAssoc};
    // The comparison is by position, so the same fields in another order fail.
    EXPECT_EQ(settings::switchedFields, expected);
}

// Log2LineSize reaches the upper bound of 2, being used by sa and fa; the other eight fields
// belong to one mode each. A field with 0 modes could never be enabled, and one with 3 would not
// need switching.
TEST(ModeTable, EverySwitchedFieldBelongsToSomeModeButNotAll) {
    for (Field field : settings::switchedFields) {
        int modes = 0;
        for (Associativity mode : {Associativity::DirectMapped, Associativity::SetAssociative,
                                   Associativity::FullyAssociative}) {
            modes += settings::usesField(mode, field) ? 1 : 0;
        }
        EXPECT_GE(modes, 1) << static_cast<int>(field);
        EXPECT_LE(modes, 2) << static_cast<int>(field);
    }
}

class UnknownToken : public ::testing::TestWithParam<const char*> {};

TEST_P(UnknownToken, HasNoMode) {
    EXPECT_FALSE(settings::associativityFromToken(GetParam()).has_value());
}

// Tokens match whole and exactly: other case, a prefix such as d, an extension such as dma and a
// blank on either side all give no mode.
INSTANTIATE_TEST_SUITE_P(Tokens, UnknownToken,
                         ::testing::Values("", "DM", "Sa", "d", "dma", " sa", "sa ", "fully"));

}  // namespace
