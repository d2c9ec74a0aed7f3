// The shared output file on Linux: what stands at the path afterwards for each kind of path,
// nothing changed before commit, identity for same-file checks, writers that never collide and
// killed writers that leave nothing. Run both with unnamed temporary files and with the named
// ones that systems without O_TMPFILE get.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/OutputFile.h"
#include "files/posix/NamedTemporaries.h"
#include "files/posix/SignalCleanup.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;
const auto entries = testfiles::namesIn;

files::Problem writeWhole(const std::string& path, const std::string& bytes) {
    files::OutputFile out;
    files::Problem p = out.open(path);
    if (p.ok()) p = out.write(bytes.data(), bytes.size());
    if (p.ok()) p = out.commit();
    return p;
}

bool isLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

// Each test runs once with unnamed temporary files and once with named ones.
class Output : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { files::posix::preferNamedTemporaries(GetParam()); }
    void TearDown() override { files::posix::preferNamedTemporaries(false); }
    TempFolder folder;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, Output, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

using Names = std::vector<std::string>;

struct PathCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::vector<std::pair<std::string, std::string>> links;  // name, where it leads
    const char* output;
    const char* written;  // the file that holds the new bytes afterwards
    Names after;          // what the folder holds afterwards, sub/ with it
    Names subAfter;
};

TEST_P(Output, EachKindOfPathEndsAsItShould) {
    const std::vector<PathCase> cases{
        {"NewFile", {}, {}, "out", "out", {"out", "sub"}, {}},
        {"OldFile", {{"out", "old bytes, longer than the new ones"}}, {}, "out", "out", {"out", "sub"}, {}},
        {"SymbolicLink", {{"target", "old"}}, {{"out", "target"}}, "out", "target", {"out", "sub", "target"}, {}},
        {"DanglingLink", {}, {{"out", "target"}}, "out", "target", {"out", "sub", "target"}, {}},
        {"ChainOfLinks", {{"c", "old"}}, {{"a", "b"}, {"b", "c"}}, "a", "c", {"a", "b", "c", "sub"}, {}},
        {"LinkIntoAnotherFolder", {{"t", "old"}}, {{"sub/link", "../t"}}, "sub/link", "t", {"sub", "t"}, {"link"}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder here;
        fs::create_directory(here.file("sub"));
        for (const auto& [name, content] : c.files) writeFile(here.file(name), content);
        for (const auto& [name, to] : c.links) fs::create_symlink(to, here.file(name));

        EXPECT_TRUE(writeWhole(here.file(c.output), "new").ok());
        EXPECT_EQ(readFile(here.file(c.written)), "new");
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(isLink(here.file(name))) << name << " is no longer a link";
            EXPECT_EQ(fs::read_symlink(here.file(name)).string(), to);
        }
        EXPECT_EQ(entries(here.path().string()), c.after);
        EXPECT_EQ(entries(here.file("sub")), c.subAfter);
    }
}

TEST_P(Output, NothingChangesBeforeCommitAndDiscardLeavesAsItWas) {
    const std::string path = folder.file("out");
    writeFile(path, "old");
    ::chmod(path.c_str(), 0640);
    const std::vector<std::string> before = entries(folder.path().string());
    {
        files::OutputFile out;
        ASSERT_TRUE(out.open(path).ok());
        ASSERT_TRUE(out.write("new", 3).ok());
        EXPECT_EQ(readFile(path), "old");
        EXPECT_EQ(entries(folder.path().string()).size(), before.size() + (GetParam() ? 1 : 0))
            << "the named file is beside it";
    }  // discarded
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(entries(folder.path().string()), before);

    EXPECT_TRUE(writeWhole(path, "new").ok());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file keeps its permissions";
}

TEST_P(Output, RefusalsSayWhatTheUserCanDo) {
    struct Refusal {
        std::string path;
        files::Cause cause;
    };
    fs::create_directory(folder.file("dir"));
    const std::vector<Refusal> refusals{
        {folder.file("dir"), files::Cause::Folder},
        {folder.file("missing/out"), files::Cause::NoFolder},
        {"/dev/full", files::Cause::NoSpace},  // a device that is always full: the write fails
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.path);
        const files::Problem p = writeWhole(r.path, "bytes");
        EXPECT_EQ(p.cause, r.cause) << p.reason;
        EXPECT_FALSE(p.reason.empty());
        EXPECT_NE(files::whatToDo(p.cause, "-o").find("-o"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(folder.file("dir")));
    EXPECT_FALSE(fs::exists(folder.file("missing")));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_P(Output, AFolderThatMayNotBeWrittenIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
    fs::create_directory(folder.file("locked"));
    writeFile(folder.file("locked/out"), "old");
    ::chmod(folder.file("locked").c_str(), 0555);
    const files::Problem p = writeWhole(folder.file("locked/out"), "new");
    ::chmod(folder.file("locked").c_str(), 0755);
    EXPECT_EQ(p.cause, files::Cause::Denied) << p.reason;
    EXPECT_EQ(readFile(folder.file("locked/out")), "old");
}

TEST_P(Output, AFifoGetsTheBytesAndStaysAFifo) {
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    const std::string bytes(200000, 'f');  // more than a pipe holds at once
    EXPECT_TRUE(writeWhole(fifo, bytes).ok());
    reader.join();
    EXPECT_EQ(received, bytes);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(folder.path().string()), std::vector<std::string>{"fifo"});
}

TEST_P(Output, ADeviceNodeStaysADevice) {
    const std::string node = folder.file("null");
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
    files::OutputFile out;
    ASSERT_TRUE(out.open(node).ok());
    EXPECT_TRUE(out.writesThrough());
    EXPECT_TRUE(out.write("bytes", 5).ok());
    EXPECT_TRUE(out.commit().ok());
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(entries(folder.path().string()), std::vector<std::string>{"null"});
}

TEST(SameFile, GoesByIdentityNotByName) {
    TempFolder folder;
    writeFile(folder.file("a"), "a");
    writeFile(folder.file("b"), "a");  // the same bytes, another file
    fs::create_directory(folder.file("sub"));
    fs::create_hard_link(folder.file("a"), folder.file("hard"));
    fs::create_symlink("a", folder.file("soft"));
    struct Case {
        std::string other;
        bool same;
    };
    const std::vector<Case> cases{
        {folder.file("a"), true},        {folder.file("sub/../a"), true}, {folder.path().string() + "//./a", true},
        {folder.file("hard"), true},     {folder.file("soft"), true},     {folder.file("b"), false},
        {folder.file("missing"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(files::sameFile(folder.file("a"), c.other), c.same) << c.other;
    EXPECT_FALSE(files::sameFile(folder.file("missing"), folder.file("missing")));
}

// Runs f in a child process; returns its wait status.
template <class F>
pid_t spawn(F&& f) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok = f();
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

// Waits up to 30 s for a child to end; one that does not is killed, so that a writer
// caught in a loop fails the test instead of hanging it.
bool endsSoon(pid_t child) {
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (auto pause = std::chrono::microseconds(20); std::chrono::steady_clock::now() < giveUp;
         pause = std::min(2 * pause, std::chrono::microseconds(10000))) {
        if (::waitpid(child, &status, WNOHANG) == child) return true;
        std::this_thread::sleep_for(pause);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

TEST_P(Output, SixteenWritersAtOnceNeverCollide) {
    const std::string path = folder.file("out");
    // A user's own files with the names such files have had: never touched.
    writeFile(folder.file("out.partial"), "mine");
    writeFile(folder.file("out.0000000000000000.part"), "mine too");
    const std::size_t size = 1 << 18;
    std::vector<pid_t> children;
    for (int k = 0; k < 16; ++k)
        children.push_back(spawn([&] { return writeWhole(path, std::string(size, char('a' + k))).ok(); }));
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string written = readFile(path);
    ASSERT_EQ(written.size(), size);
    EXPECT_EQ(written.find_first_not_of(written[0]), std::string::npos) << "bytes of two writers mixed";
    EXPECT_EQ(readFile(folder.file("out.partial")), "mine");
    EXPECT_EQ(readFile(folder.file("out.0000000000000000.part")), "mine too");
    EXPECT_EQ(entries(folder.path().string()),
              (std::vector<std::string>{"out", "out.0000000000000000.part", "out.partial"}));
}

// A writer killed at a random moment leaves the old output or the whole new one, and nothing
// beside it. The named way cannot outlive SIGKILL, so it is tried with the signals it handles.
TEST_P(Output, AKilledWriterLeavesNothingBehind) {
    const std::string path = folder.file("out");
    const std::string old = "the old output";
    const std::size_t chunk = 1 << 16, chunks = 64;
    std::vector<int> signals{SIGTERM, SIGINT, SIGHUP};
    if (!GetParam()) signals.push_back(SIGKILL);
    std::mt19937 random(12345);
    int whole = 0, kept = 0;
    for (int round = 0; round < 48; ++round) {
        writeFile(path, old);
        const int sig = signals[round % signals.size()];
        const pid_t child = spawn([&] {
            files::OutputFile out;
            if (!out.open(path).ok()) return false;
            const std::string bytes(chunk, 'n');
            for (std::size_t k = 0; k < chunks; ++k) {
                if (!out.write(bytes.data(), bytes.size()).ok()) return false;
                if (k % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return out.commit().ok();
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        ::kill(child, sig);
        ASSERT_TRUE(endsSoon(child)) << "the writer still ran 30 s after signal " << sig;
        const std::string now = readFile(path);
        if (now == old)
            ++kept;
        else if (now == std::string(chunk * chunks, 'n'))
            ++whole;
        else
            ADD_FAILURE() << "a part of the output, " << now.size() << " bytes, after signal " << sig;
        EXPECT_EQ(entries(folder.path().string()), std::vector<std::string>{"out"}) << "after signal " << sig;
    }
    EXPECT_GT(kept, 0) << "no signal came before the end; the test proves nothing";
    RecordProperty("whole", whole);
}

// A signal sent while the cleanup's handlers are going in is taken the moment the call that
// installs one returns; the process must still end by it, not loop in its handler. Each child
// is the first in its process to install them; the moment of the signal varies around it.
TEST(SignalCleanup, ASignalWhileTheHandlersGoInStillEndsTheProcess) {
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        const pid_t child = spawn([] {
            files::posix::Held held;
            return true;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60));
        ::kill(child, SIGTERM);
        ASSERT_TRUE(endsSoon(child)) << "round " << round << ": the child still ran 30 s after SIGTERM";
    }
}

}  // namespace
