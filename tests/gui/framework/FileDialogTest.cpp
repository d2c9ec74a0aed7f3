// The Open dialog's OPENFILENAMEA block as the class builds it.
#include <gtest/gtest.h>

#include <string>

#include "framework/Afx.h"

namespace {

// The filter list as the system reads it: up to and including the two NULs.
std::string filterBytes(const OPENFILENAMEA& ofn) {
    // A single NUL between two strings is copied like any other character; only a pair of them
    // ends the loop, and that pair is then added by hand.
    std::string bytes;
    const char* p = ofn.lpstrFilter;
    while (!(p[0] == '\0' && p[1] == '\0')) bytes.push_back(*p++);
    bytes.append(2, '\0');
    return bytes;
}

struct FilterCase {
    const char* given;
    // A std::string, because the expected list contains NULs at which a plain C string comparison
    // would stop.
    std::string expected;
};

class Filters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filters, BecomeNulSeparatedWithTwoNulsAtTheEnd) {
    CFileDialog dialog(TRUE, "trc", nullptr, OFN_FILEMUSTEXIST, GetParam().given);
    // Must stop the test when it fails, since filterBytes() reads through this pointer.
    ASSERT_NE(dialog.m_ofn.lpstrFilter, nullptr);
    EXPECT_EQ(filterBytes(dialog.m_ofn), GetParam().expected);
    // The index counts from 1, so this selects the first filter.
    EXPECT_EQ(dialog.m_ofn.nFilterIndex, 1u);
}

using namespace std::string_literals;
// Two closing bars, one or none give the same ending. The s suffix keeps the NULs inside the
// literals, which a conversion from const char* would cut off.
INSTANTIATE_TEST_SUITE_P(Forms, Filters, ::testing::Values(
    FilterCase{"ARM Trace Files (*.trc)|*.trc|All Files (*.*)|*.*||",
               "ARM Trace Files (*.trc)\0*.trc\0All Files (*.*)\0*.*\0\0"s},
    FilterCase{"Traces|*.trc|", "Traces\0*.trc\0\0"s},
    FilterCase{"Traces|*.trc", "Traces\0*.trc\0\0"s}));

TEST(FileDialog, WithoutFilterHasNone) {
    CFileDialog dialog(TRUE);
    // Expects a null pointer, not an empty list.
    EXPECT_EQ(dialog.m_ofn.lpstrFilter, nullptr);
    EXPECT_EQ(dialog.m_ofn.lpstrDefExt, nullptr);
}

TEST(FileDialog, CarriesTheCallersChoices) {
    CFileDialog dialog(TRUE, "trc", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "A|*.a||");
    EXPECT_EQ(dialog.m_ofn.lStructSize, sizeof(OPENFILENAMEA));
    EXPECT_STREQ(dialog.m_ofn.lpstrDefExt, "trc");
    const DWORD asked = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // Masked, so that the dialog may add flags of its own as long as the caller's are kept.
    EXPECT_EQ(dialog.m_ofn.Flags & asked, asked);
    EXPECT_NE(dialog.m_ofn.Flags & OFN_NOCHANGEDIR, 0u) << "choosing a file must not move the current folder";
    EXPECT_EQ(dialog.m_ofn.nMaxFile, static_cast<DWORD>(MAX_PATH));
    EXPECT_STREQ(dialog.GetPathName(), "");
}

TEST(FileDialog, InitialNameStartsThePath) {
    CFileDialog dialog(TRUE, nullptr, "C:\\traces\\first.trc");
    EXPECT_STREQ(dialog.m_ofn.lpstrFile, "C:\\traces\\first.trc");
    EXPECT_STREQ(dialog.GetPathName(), "C:\\traces\\first.trc");
}

TEST(FileDialog, OverlongInitialNameIsCutToTheBuffer) {
    // With MAX_PATH at 260 the name has 780 characters; 259 of them fit beside the closing NUL.
    const std::string name(3 * MAX_PATH, 'n');
    CFileDialog dialog(TRUE, nullptr, name.c_str());
    EXPECT_EQ(std::string(dialog.GetPathName()), name.substr(0, MAX_PATH - 1));
}

}  // namespace
