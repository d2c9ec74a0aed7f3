// CString: the string table and the few operations the front end uses.
#include <gtest/gtest.h>

#include "TestResources.h"
#include "framework/Afx.h"

namespace {

TEST(String, LoadsAStringOfTheTable) {
    CString text = "previous";
    EXPECT_TRUE(text.LoadString(IDS_TEST_GREETING));
    EXPECT_STREQ(text, "Hello from the string table.");
}

// The old value must not outlive a failed load: LoadString returns FALSE and empties the string,
// so "previous" cannot be taken for the requested text.
TEST(String, MissingStringLeavesItEmpty) {
    CString text = "previous";
    EXPECT_FALSE(text.LoadString(IDS_TEST_MISSING));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(String, NullBecomesEmpty) {
    CString text(static_cast<LPCSTR>(nullptr));
    EXPECT_TRUE(text.IsEmpty());
    text = "x";
    // Assigned over "x", so a length of 0 proves that the null replaced existing text and was not
    // simply ignored.
    text = static_cast<LPCSTR>(nullptr);
    EXPECT_EQ(text.GetLength(), 0);
}

TEST(String, JoinsAndCompares) {
    const CString path = "C:\\Temp\\res1.tmp";
    const CString line = CString("notepad ") + path;
    EXPECT_STREQ(line, "notepad C:\\Temp\\res1.tmp");
    EXPECT_TRUE(line == "notepad C:\\Temp\\res1.tmp");
    EXPECT_FALSE(line == path);
}

}  // namespace
