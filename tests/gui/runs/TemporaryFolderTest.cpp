// The front end's temporary files in temporary folders of every length: names
// that fit are made whole and reach the simulator whole; a folder too long for
// a name gets a plain message and nothing is made or started.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Driver.h"
#include "res/resource.h"
#include "run/win32/TempFile.h"
#include "support/FrontEnd.h"

namespace {

using namespace runstest;
namespace fs = std::filesystem;

// Matched only as the start of a message, with rfind at position 0, so what follows it is checked
// on its own.
constexpr const char* kTooLong = "The temporary folder's path is too long";

// The same path in the form that file calls take past MAX_PATH characters.
fs::path onDisk(const fs::path& path) { return fs::path("\\\\?\\" + path.string()); }

// A folder of the given Windows path length under `base`, made on disk, in
// parts of at most 100 characters.
fs::path folderOfLength(const fs::path& base, std::size_t length) {
    std::string path = base.string();
    // The shortest part is a backslash and one letter, so at least two characters must be left: a
    // base of 60 can grow to 62 but not to 61.
    if (path.size() + 2 > length)
        throw driver::Failure(
            "The sandbox " + path + " is too long for a folder of " + std::to_string(length) + " characters.",
            driver::Where::current());
    char letter = 'a';
    // Each pass adds one backslash and a part named by the next letter. From a base of 40 to a
    // length of 247, 207 remain: a part of 100 brings the path to 141, another 100 to 242, and a
    // part of 4 to exactly 247.
    while (path.size() < length) {
        const std::size_t remaining = length - path.size();
        std::size_t part = std::min<std::size_t>(100, remaining - 1);
        // A single remaining character could not hold a backslash and a letter. With 102
        // remaining, a part of 100 would leave 1, so it becomes 99, which leaves 2 for a last part
        // of one letter.
        if (remaining - (part + 1) == 1) --part;  // leave room for one more backslash and letter
        path += '\\' + std::string(part, letter++);
    }
    // The folders are made through the long form, but the plain path is returned, because that is
    // what goes into TMP and what the tests compare with.
    fs::create_directories(onDisk(path));
    return fs::path(path);
}

// The names of the files in a folder, sorted. Listed with the system's own
// calls, which take long paths in their \\?\ form.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((onDisk(folder) / "*").wstring().c_str(), &found);
    // Even an empty folder lists "." and "..", so a failed search means that the folder could not
    // be read. Throwing keeps that apart from an empty list, which the tests take as proof that
    // nothing was made.
    if (search == INVALID_HANDLE_VALUE)
        throw driver::Failure("The folder " + folder.string() + " cannot be listed.", driver::Where::current());
    do {
        // The directory test also drops "." and "..".
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fs::path(found.cFileName).string());
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Compares exactly three characters of each, so the prefix must be three letters long. Case is
// ignored under the invariant locale, so "TRC1A.tmp" is kept for "trc" whatever the user's
// language settings.
std::vector<std::string> withPrefix(const std::vector<std::string>& names, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& name : names)
        if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), 3, prefix.c_str(), 3) == CSTR_EQUAL)
            kept.push_back(name);
    return kept;
}

// TMP of this process set for the life of the object.
class TemporaryTmp {
public:
    explicit TemporaryTmp(const std::string& value) {
        const DWORD length = GetEnvironmentVariableA("TMP", saved_, sizeof saved_);
        // The call returns 0 for a missing variable and, for a value that does not fit, the size
        // needed with its terminator. Only a result between the two means that saved_ holds the
        // whole value: 259 characters return 259, but 260 return 261.
        hadOne_ = length > 0 && length < sizeof saved_;
        SetEnvironmentVariableA("TMP", value.c_str());
    }
    // A null value removes the variable, so a process that had no TMP is left without one. As a
    // destructor this also runs when an ASSERT leaves the test early.
    ~TemporaryTmp() { SetEnvironmentVariableA("TMP", hadOne_ ? saved_ : nullptr); }

private:
    char saved_[MAX_PATH] = {};
    bool hadOne_ = false;
};

TEST(TempFile, EachCallMakesAnotherEmptyFileWithThePurposesPrefix) {
    char temp[MAX_PATH] = {};
    // The path comes back ending in a backslash, so the prefix is joined to it below without a
    // separator.
    GetTempPathA(MAX_PATH, temp);
    for (const run::win32::TempFilePurpose& purpose : {run::win32::kResultsFile, run::win32::kBinaryTraceFile}) {
        const common::Outcome<std::string> first = run::win32::createTempFile(purpose);
        // Made while the first file still exists, so the two names have to differ.
        const common::Outcome<std::string> second = run::win32::createTempFile(purpose);
        ASSERT_TRUE(first.ok()) << first.message();
        ASSERT_TRUE(second.ok()) << second.message();
        EXPECT_NE(first.value(), second.value());
        for (const std::string& path : {first.value(), second.value()}) {
            EXPECT_EQ(path.rfind(std::string(temp) + purpose.prefix, 0), 0u) << path;
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
            EXPECT_EQ(driver::readFile(path), "") << path;
            // This test works in the process's own temporary folder and not in a sandbox, so it
            // removes its files itself.
            DeleteFileA(path.c_str());
        }
    }
}

TEST(TempFile, MissingTemporaryFolderGivesASentence) {
    const TemporaryTmp tmp("C:\\no such folder\\at all");
    const common::Outcome<std::string> made = run::win32::createTempFile(run::win32::kResultsFile);
    ASSERT_FALSE(made.ok()) << made.value();
    EXPECT_NE(made.message().find("C:\\no such folder\\at all"), std::string::npos) << made.message();
    EXPECT_NE(made.message().find("nothing was started"), std::string::npos) << made.message();
    EXPECT_EQ(made.message().back(), '.') << made.message();
}

// Around the limit: a folder of 247 characters leaves room for the longest
// name and its terminator, one of 248 does not.
TEST(TempFile, NamesAreWholeUpToTheLimitAndRefusedPastIt) {
    // MAX_PATH is 260 with the terminator, so a folder of 247 leaves 12 characters for the
    // backslash and the name, and one of 248 leaves 11.
    struct Case {
        std::size_t length;
        bool fits;
    };
    const Case cases[] = {{200, true}, {246, true}, {247, true}, {248, false}, {250, false}, {300, false}};
    const driver::Sandbox box;
    for (const Case& c : cases) {
        // Each length gets its own parent folder, so the listings below start from an empty
        // folder.
        const fs::path folder = folderOfLength(box.root() / std::to_string(c.length), c.length);
        ASSERT_EQ(folder.string().size(), c.length);
        // Lives for one pass of the loop, so TMP is back to its old value before the next folder
        // is made.
        const TemporaryTmp tmp(folder.string());
        for (const run::win32::TempFilePurpose& purpose : {run::win32::kResultsFile, run::win32::kBinaryTraceFile}) {
            SCOPED_TRACE("TMP of " + std::to_string(c.length) + " characters, prefix " + purpose.prefix);
            const common::Outcome<std::string> made = run::win32::createTempFile(purpose);
            if (c.fits) {
                ASSERT_TRUE(made.ok()) << made.message();
                const std::string& path = made.value();
                EXPECT_LT(path.size(), std::size_t{MAX_PATH});
                EXPECT_EQ(path.rfind(folder.string() + "\\" + purpose.prefix, 0), 0u) << path;
                // The whole list is compared, so a second file left behind with this prefix would
                // fail too. The name starts one past the backslash: at index 201 for a folder of
                // 200.
                EXPECT_EQ(withPrefix(filesIn(folder), purpose.prefix),
                          std::vector<std::string>{path.substr(folder.string().size() + 1)});
                EXPECT_EQ(driver::readFile(path), "");
                fs::remove(path);
            } else {
                ASSERT_FALSE(made.ok()) << made.value();
                EXPECT_EQ(made.message().rfind(kTooLong, 0), 0u) << made.message();
                EXPECT_NE(made.message().find(purpose.notDone), std::string::npos) << made.message();
                EXPECT_NE(made.message().find("set TMP to a shorter folder"), std::string::npos) << made.message();
                EXPECT_EQ(made.message().back(), '.') << made.message();
                // The message alone would not show that a file had been made before the refusal,
                // so the folder is listed as well.
                EXPECT_EQ(filesIn(folder), std::vector<std::string>{}) << "a file was made all the same";
            }
        }
    }
}

// The dialog in a temporary folder of each length, as a person meets it.
class LongTemporaryFolder : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LongTemporaryFolder, AnalysisRunsOnWholePathsOrIsRefusedWithAMessage) {
    const std::size_t length = GetParam();
    const bool fits = length <= run::win32::kMaxTempFolderLength;
    const driver::Sandbox base;
    FrontEndOptions options;
    options.sandboxBase = base.root();
    options.sandboxName = "x";
    // Has to be set before the FrontEnd is built, because its constructor starts the program with
    // these options.
    options.temp = folderOfLength(base.root() / "t", length);
    ASSERT_EQ(options.temp.string().size(), length);
    FrontEnd app(options);

    if (fits) {
        app.loadTrace();
        app.startRun();
        app.waitForButtons(kRunEnded);
        const std::vector<std::string> files = filesIn(options.temp);
        const std::vector<std::string> traces = withPrefix(files, "trc");
        const std::vector<std::string> results = withPrefix(files, "res");
        ASSERT_EQ(traces.size(), 1u);
        ASSERT_EQ(results.size(), 1u);
        const std::string trace = options.temp.string() + "\\" + traces[0];
        const std::string report = options.temp.string() + "\\" + results[0];
        const std::vector<StandInCall> calls = app.standIn->calls();
        ASSERT_EQ(calls.size(), 1u) << app.standIn->log();
        // Index 7 is read below, so a shorter argument list must stop the test here.
        ASSERT_GE(calls[0].argv.size(), 8u) << app.standIn->log();
        EXPECT_EQ(calls[0].argv[2], "-f" + trace);
        EXPECT_EQ(calls[0].argv[7], "-o" + report);
        EXPECT_EQ(driver::readFile(trace).size(), 12u * 4u) << "the binary trace is not whole";
        EXPECT_EQ(driver::readFile(report).rfind("stand-in report", 0), 0u) << "the report did not reach its file";
        return;
    }

    // Clicked directly and not through loadTrace, which would wait for an Open dialog that must
    // not appear here.
    app.dialog.click(IDC_LOAD_TRACE);
    const std::string message = app.acknowledgeMessage();
    EXPECT_EQ(message.rfind(kTooLong, 0), 0u) << message;
    EXPECT_NE(message.find("no trace was loaded"), std::string::npos) << message;
    app.dialog.sync();
    // No Open dialog came instead of or after the message, and nothing was made.
    EXPECT_EQ(app.program.topWindows().size(), 1u) << app.program.describeWindows();
    EXPECT_EQ(filesIn(options.temp), std::vector<std::string>{});
    EXPECT_EQ(app.buttons(), kAllDisabled);
    EXPECT_EQ(app.dialog.text(IDC_ADDRESSES_LOADED), "0");
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongTemporaryFolder, ::testing::Values(200, 246, 250, 300),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Test names must be unique and made of letters, digits or
                             // underscores, so a length of 200 becomes "Tmp200".
                             return "Tmp" + std::to_string(info.param);
                         });

}  // namespace
