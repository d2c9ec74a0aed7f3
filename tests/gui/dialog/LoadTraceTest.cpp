// Load Trace as a person uses it: the Open dialog it shows, the conversion of the chosen text
// trace into a new binary trace in the program's TMP folder, the figure and the run buttons;
// then cancelling, loading twice, and a file that cannot be read.
#include "MainDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace dialog {
namespace {

const std::string header = "header one\nheader two\nheader three\nheader four\n";

// The files of `after` that are not in `before`.
std::vector<std::string> added(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> names;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(names));
    return names;
}

// The one new binary trace that a load left, read; fails when there is not exactly one.
std::string newBinaryTrace(const Session& session, const std::vector<std::string>& before) {
    std::vector<std::string> names = added(before, session.box.tmpFiles());
    EXPECT_EQ(names.size(), 1u) << "new files in TMP: " << testing::PrintToString(names);
    if (names.size() != 1) return "";
    EXPECT_TRUE(added(before, binaryTraces(session)) == names) << names[0] << " is not a trc*.tmp file";
    return driver::readFile(session.box.tmp() / names[0]);
}

TEST(LoadTrace, OffersTraceFilesFirstInTheOpenTraceFileDialogWithTheBinaryTraceMadeAlready) {
    Session session;
    driver::OpenDialog open = openLoadTrace(session);
    EXPECT_EQ(open.caption(), "Open Trace File");
    EXPECT_EQ(open.fileTypes(), (std::vector<std::string>{"ARM Trace Files (*.trc)", "All Files (*.*)"}));
    EXPECT_EQ(open.selectedFileType(), 0);
    EXPECT_EQ(open.fileName(), "");
    if (open.has(driver::OpenDialog::readOnlyBox)) {
        EXPECT_FALSE(open.visible(driver::OpenDialog::readOnlyBox)) << "the read-only box is hidden";
    }
    EXPECT_FALSE(session.dialog.enabled()) << "the Open dialog is modal";
    // The new binary trace exists, empty, before anything is chosen.
    std::vector<std::string> traces = binaryTraces(session);
    ASSERT_EQ(traces.size(), 1u) << testing::PrintToString(session.box.tmpFiles());
    EXPECT_EQ(driver::readFile(session.box.tmp() / traces[0]), "");
    open.cancel();
    session.dialog.sync();
}

// A trace and the addresses its records hold, written out by hand from the format's rules.
struct Trace {
    const char* name;
    std::string text;
    std::vector<std::uint32_t> addresses;
};

// `count` records "I <address> rest" of the addresses 0x1000, 0x1001, ...
std::string records(int count) {
    std::string text = header;
    for (int i = 0; i < count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "I %x rest\n", 0x1000 + i);
        text += line;
    }
    return text;
}

std::vector<std::uint32_t> addresses(int count) {
    std::vector<std::uint32_t> result;
    for (int i = 0; i < count; ++i) result.push_back(0x1000 + static_cast<std::uint32_t>(i));
    return result;
}

class LoadTraceConverts : public testing::TestWithParam<Trace> {};

TEST_P(LoadTraceConverts, TheChosenTraceIntoOneNewBinaryTraceAndShowsItsCount) {
    const Trace& trace = GetParam();
    Session session;
    std::filesystem::path source = session.box.writeFile("in.trc", trace.text);
    loadTrace(session, source);

    EXPECT_EQ(session.dialog.text(figureText), std::to_string(trace.addresses.size()));
    EXPECT_EQ(runButtons(session.dialog), "EDD") << "Start Analysis enabled, the others not";
    std::string bytes = newBinaryTrace(session, {});
    EXPECT_EQ(testing::PrintToString(bytes), testing::PrintToString(littleEndian(trace.addresses)));
    EXPECT_EQ(driver::readFile(source), trace.text) << "the source is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Traces, LoadTraceConverts,
    testing::Values(
        Trace{"Records", header + "I 1a2b3c4d\nD abc\nI 0\nD -1\n", {0x1a2b3c4d, 0xabc, 0, 0xffffffff}},
        Trace{"CrLfLineEnds", "h\r\nh\r\nh\r\nh\r\nI 1a2b3c4d\r\nD abc\r\n", {0x1a2b3c4d, 0xabc}},
        Trace{"BytesOfLineEndsAndCtrlZInAddresses", header + "D 0a0d0a0d\nD 1a0d0a00\n", {0x0a0d0a0d, 0x1a0d0a00}},
        Trace{"CtrlZEndsTheInput", header + "I 10\nI 20\n\x1aI 30\nI 40\n", {0x10, 0x20}},
        Trace{"LastRecordWithoutLineEnd", header + "I 10\nI 20", {0x10, 0x20}},
        Trace{"EmptyFile", "", {}},
        Trace{"HeaderOnly", header, {}},
        Trace{"FewerThanFourLines", "one\ntwo\nI 10\n", {}},
        Trace{"HeaderLinesWithSpacesAndDigits", "I 11\nI 22\nI 33\nI 44\nI 55\n", {0x55}},
        Trace{"TwoHundredFiftyRecords", records(250), addresses(250)}),
    [](const testing::TestParamInfo<Trace>& info) { return std::string(info.param.name); });

TEST(LoadTrace, ConvertsTheSampleTraceToTheBytesOfTheNativeConverter) {
    std::filesystem::path native = driver::windowsPath(ZV_SAMPLE_NATIVE);
    if (!std::filesystem::exists(native)) {
        GTEST_FAIL() << "The native converter's output " << native.string()
                     << " is missing; its CTest fixture writes it before this test.";
    }
    Session session;
    loadTrace(session, driver::windowsPath(ZV_SAMPLE_TRACE));
    std::string expected = driver::readFile(native);
    ASSERT_GT(expected.size(), 0u);
    EXPECT_EQ(session.dialog.text(figureText), std::to_string(expected.size() / 4));
    std::string bytes = newBinaryTrace(session, {});
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected) << "the binary trace differs from the native converter's";
    EXPECT_EQ(runButtons(session.dialog), "EDD");
}

TEST(LoadTrace, ConvertsATraceWholeWhateverTheMaximumTraceLength) {
    Session session;
    session.dialog.setText(maxTraceLengthEdit, "2");
    loadTrace(session, session.box.writeFile("five.trc", records(5)));
    EXPECT_EQ(session.dialog.text(figureText), "5");
    EXPECT_EQ(newBinaryTrace(session, {}), littleEndian(addresses(5)));
}

// Cancelling, and choosing a file that cannot be read (another program holds it open without
// sharing): the load is abandoned. It comes after a first load, so that the figure it keeps is
// not the template's "0". A cancel says nothing; a file that cannot be read is reported, where
// the load would otherwise end without a word and the person would not know why.
struct Abandon {
    const char* name;
    bool unreadable;
    const char* message;  // of the message box it shows, or null for none
};

class LoadTraceAbandoned : public testing::TestWithParam<Abandon> {};

TEST_P(LoadTraceAbandoned, KeepsTheFigureDisablesStartAnalysisAndLeavesOneMoreEmptyFile) {
    const Abandon& way = GetParam();
    Session session;
    loadTrace(session, session.box.writeFile("first.trc", header + "I 10\nI 20\nI 30\n"));
    ASSERT_EQ(session.dialog.text(figureText), "3");
    std::vector<std::string> before = session.box.tmpFiles();
    ASSERT_EQ(before.size(), 1u);

    driver::OpenDialog open = openLoadTrace(session);
    EXPECT_EQ(runButtons(session.dialog), "DDD") << "a load begins by disabling Start Analysis";
    if (way.unreadable) {
        std::filesystem::path locked = session.box.writeFile("locked.trc", header + "I 99\n");
        driver::ExclusiveHold hold(locked);
        open.choose(locked.string());
        if (way.message) {
            driver::MessageBoxWindow box = session.program.waitForMessageBox();
            EXPECT_EQ(box.message(), way.message);
            box.press();
        }
    } else {
        open.cancel();
    }
    session.dialog.sync();

    EXPECT_EQ(session.program.topWindows().size(), 1u) << "no other window: " << session.program.describeWindows();
    EXPECT_EQ(session.dialog.text(figureText), "3");
    EXPECT_EQ(runButtons(session.dialog), "DDD");
    EXPECT_EQ(newBinaryTrace(session, before), "") << "the new binary trace stays empty";
    EXPECT_EQ(driver::readFile(session.box.tmp() / before[0]), littleEndian({0x10, 0x20, 0x30}))
        << "the first load's binary trace is untouched";
    EXPECT_TRUE(session.dialog.enabled(loadButton));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LoadTraceAbandoned,
    testing::Values(Abandon{"Cancelled", false, nullptr},
                    Abandon{"FileCannotBeRead", true,
                            "The chosen trace file could not be opened for reading, so no trace was loaded."}),
    [](const testing::TestParamInfo<Abandon>& info) { return std::string(info.param.name); });

TEST(LoadTrace, TwiceInARowLeavesTwoBinaryTracesAndShowsTheSecondCount) {
    Session session;
    std::filesystem::path first = session.box.writeFile("first.trc", records(3));
    std::filesystem::path second = session.box.writeFile("second.trc", header + "D ffff0000\nD 12\n");
    loadTrace(session, first);
    std::vector<std::string> afterFirst = session.box.tmpFiles();

    driver::OpenDialog open = openLoadTrace(session);
    // One Open dialog object serves every load: it starts from the file chosen last.
    EXPECT_NE(open.fileName().find("first.trc"), std::string::npos) << "file name box: " << open.fileName();
    open.choose(second.string());
    session.dialog.sync();

    EXPECT_EQ(session.dialog.text(figureText), "2");
    EXPECT_EQ(runButtons(session.dialog), "EDD");
    EXPECT_EQ(newBinaryTrace(session, afterFirst), littleEndian({0xffff0000, 0x12}));
    ASSERT_EQ(afterFirst.size(), 1u);
    EXPECT_EQ(driver::readFile(session.box.tmp() / afterFirst[0]), littleEndian(addresses(3)));
}

TEST(LoadTrace, TheOpenDialogRefusesAFileThatDoesNotExist) {
    Session session;
    driver::OpenDialog open = openLoadTrace(session);
    open.submit((session.box.root() / "missing.trc").string());
    // Wine's Open dialog says so in a message box of its own, without a title.
    driver::MessageBoxWindow refusal = session.program.waitForMessageBox("");
    EXPECT_NE(refusal.message().find("not exist"), std::string::npos) << refusal.message();
    refusal.press();
    EXPECT_TRUE(open.exists()) << "the Open dialog stays open";
    open.cancel();
    session.dialog.sync();
    EXPECT_EQ(session.dialog.text(figureText), "0");
    EXPECT_EQ(runButtons(session.dialog), "DDD");
    EXPECT_EQ(binaryTraces(session).size(), 1u);
}

}  // namespace
}  // namespace dialog
