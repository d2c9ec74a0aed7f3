// The settings a fresh dialog shows.
#include "settings/Defaults.h"

#include <gtest/gtest.h>

#include "settings/Modes.h"

namespace {

TEST(Defaults, TokensAreSetAssociativeLruUnified) {
    const settings::Settings s = settings::defaultSettings();
    EXPECT_EQ(s.associativity, "sa");
    EXPECT_EQ(s.replacement, "lru");
    EXPECT_EQ(s.traceContents, "u");
    // The result is an optional, so a default token that names no mode fails here as well as one
    // that names the wrong mode.
    EXPECT_EQ(settings::associativityFromToken(s.associativity), settings::Associativity::SetAssociative);
}

// The numbers are written out rather than taken from a shared constant, so changing a default
// means changing it here too.
TEST(Defaults, IntegersAreTheFirstExperiment) {
    const settings::Settings s = settings::defaultSettings();
    EXPECT_EQ(s.log2MinLineSize, 7);
    EXPECT_EQ(s.log2MaxLineSize, 14);
    EXPECT_EQ(s.log2CacheSize, 16);
    EXPECT_EQ(s.cacheSizeInterval, 512);
    EXPECT_EQ(s.maxCacheSize, 524288);
    EXPECT_EQ(s.log2MinSets, 7);
    EXPECT_EQ(s.log2MaxSets, 14);
    EXPECT_EQ(s.log2MaxAssoc, 1);
    EXPECT_EQ(s.log2LineSize, 4);
    EXPECT_EQ(s.maxTraceLength, 1000000000);
}

// Each mode's default ranges are consistent with themselves, so Start
// Analysis with the defaults is never refused.
TEST(Defaults, RangesAreInOrder) {
    const settings::Settings s = settings::defaultSettings();
    // With the defaults this chain reads 7 <= 14 <= 16.
    EXPECT_LE(s.log2MinLineSize, s.log2MaxLineSize);
    EXPECT_LE(s.log2MaxLineSize, s.log2CacheSize);
    EXPECT_LE(s.log2MinSets, s.log2MaxSets);
    // An exponent against a plain size: 2^4 = 16 <= 524288. The 64-bit one keeps the shift from
    // overflowing if the default exponent grows to 31 or more.
    EXPECT_LE(std::int64_t{1} << s.log2LineSize, s.maxCacheSize);
}

}  // namespace
