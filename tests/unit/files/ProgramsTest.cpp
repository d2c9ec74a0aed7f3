// The converter and the simulator writing their outputs as a user runs them: a FIFO and a device
// node as the output, sixteen runs at once on one output, runs killed at random moments, a full
// disk, and memory that runs out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"

// Starts the converter and the simulator as child processes and judges them by exit status, error
// text and the files they leave. A test writes a text trace, has the converter turn it into the
// binary form the simulator reads, and then points one of the two programs at a difficult output.
// start launches a program and wait reaps it and collects its logs; run joins the two, while tests
// that need overlapping or interrupted programs call them separately. Where an output must be
// whole, it is compared with a file made by an undisturbed run. Tests that need a device node or a
// mount skip themselves when the system refuses it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::TempFolder;
using testfiles::writeFile;
const auto entries = testfiles::namesIn;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// A program started with its standard output and error in files of their own.
struct Started {
    // Stays -1 when the program could not be started; wait then skips waitpid and reports status
    // -1.
    pid_t pid = -1;
    std::string outPath, errPath;
};

// Returns without waiting for the program. The counter is shared by all calls, so programs running
// at the same time never write to the same log: the first call gets run0.out and run0.err, the
// second run1.out and run1.err.
Started start(const Args& args, const std::string& logs) {
    static int count = 0;
    Started s;
    const std::string stem = logs + "/run" + std::to_string(count++);
    s.outPath = stem + ".out";
    s.errPath = stem + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, s.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pointers lead into the strings of args, which outlive the spawn call. The array has to
    // end with a null pointer, because that is how posix_spawn finds its end.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so args[0] must be a path to the program and not a bare
    // name.
    if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return s;
}

struct Finished {
    int status = -1;  // the exit status, or -1 when a signal ended it
    std::string out, err;
};

// Blocks until the program ends, and only then reads the logs, so they are complete. It must be
// called once for a started program, since waitpid also releases the process id.
Finished wait(const Started& s) {
    Finished f;
    int status = 0;
    if (s.pid > 0 && ::waitpid(s.pid, &status, 0) == s.pid && WIFEXITED(status)) f.status = WEXITSTATUS(status);
    f.out = readFile(s.outPath);
    f.err = readFile(s.errPath);
    return f;
}

// The logs live in a folder of their own, so that the output's folder holds only what a run left.
class Programs : public ::testing::Test {
protected:
    Finished run(const Args& args) { return wait(start(args, logs.path().string())); }
    TempFolder logs, folder;
};

// A text trace of n references with some reuse, and its binary form as the simulator reads it.
std::string textTrace(std::size_t n) {
    // The fixed seed gives the same text for the same n on every call. Addresses are multiples of
    // 16 from 0 to 49999 * 16 = 799984, so the longest line is "R c34f0", well within the 32
    // characters of the buffer.
    std::string text;
    std::mt19937 random(7);
    char line[32];
    for (std::size_t k = 0; k < n; ++k) {
        std::snprintf(line, sizeof line, "R %x\n", static_cast<unsigned>((random() % 50000) * 16));
        text += line;
    }
    return text;
}

Args converter(const std::string& in, const std::string& out) { return {ZV_TRCCONV, "-q", in, out}; }
// The mode options go last, after the format, trace and report. The default sweeps up to 65536 in
// steps of 512, which is 128 steps; tests pass another mode when they need a longer report or a
// longer run.
Args simulator(const std::string& trace, const std::string& report,
               const Args& mode = {"-Cfa", "-l4", "-i512", "-M65536"}) {
    Args a{ZV_RURAVIDURE, "-Fcsv", "-f" + trace, "-o" + report};
    a.insert(a.end(), mode.begin(), mode.end());
    return a;
}

TEST_F(Programs, AFifoAsTheOutputGetsItAll) {
    writeFile(folder.file("in.trc"), textTrace(20000));
    // These two runs into regular files give the bytes expected from the FIFO later, and t.bin is
    // also the simulator's input below.
    ASSERT_EQ(run(converter(folder.file("in.trc"), folder.file("t.bin"))).status, 0);
    ASSERT_EQ(run(simulator(folder.file("t.bin"), folder.file("r.csv"))).status, 0);
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [args, expected] : {std::pair{converter(folder.file("in.trc"), fifo), folder.file("t.bin")},
                                         std::pair{simulator(folder.file("t.bin"), fifo), folder.file("r.csv")}}) {
        std::string received;
        // Opening a FIFO blocks until the other end is opened too, so the reader needs a thread of
        // its own while run waits for the program. received may be looked at only after the join.
        std::thread reader([&] { received = readFile(fifo); });
        const Finished f = run(args);
        reader.join();
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(received, readFile(expected)) << args[0];
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    }
    EXPECT_EQ(entries(folder.path().string()), (Names{"fifo", "in.trc", "r.csv", "t.bin"}));
}

// Both outputs are larger than a pipe holds, so the writer always meets the closed end.
TEST_F(Programs, AFifoWhoseReaderLeavesEarlyGetsASentenceAndAFailure) {
    writeFile(folder.file("in.trc"), textTrace(20000));
    ASSERT_EQ(run(converter(folder.file("in.trc"), folder.file("t.bin"))).status, 0);
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The simulator gets steps of 16 instead of 512, so 65536 / 16 = 4096 steps rather than 128,
    // to make its report long enough.
    for (const Args& args : {converter(folder.file("in.trc"), fifo),
                             simulator(folder.file("t.bin"), fifo, {"-Cfa", "-l4", "-i16", "-M65536"})}) {
        // The open returns once the program has opened its end, and the close at once leaves the
        // FIFO without a reader, so writing on fails with EPIPE.
        std::thread reader([&] { ::close(::open(fifo.c_str(), O_RDONLY)); });
        const Finished f = run(args);
        reader.join();
        // Above 0 rules out both wrong endings: 0 would be a reported success, and -1 is what wait
        // gives when a signal such as SIGPIPE ended the program.
        EXPECT_GT(f.status, 0) << args[0] << " was ended by a signal or reported success";
        EXPECT_NE(f.err.find("Broken pipe"), std::string::npos) << f.err;
    }
}

TEST_F(Programs, ADeviceNodeAsTheOutputStaysADevice) {
    const std::string node = folder.file("null");
    // Character device 1, 3 is the null device on Linux. A node in the test's own folder is used
    // so that a program replacing it would not harm the system's /dev/null.
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
    writeFile(folder.file("in.trc"), textTrace(1000));
    EXPECT_EQ(run(converter(folder.file("in.trc"), node)).status, 0);
    EXPECT_EQ(run(converter(folder.file("in.trc"), folder.file("t.bin"))).status, 0);
    EXPECT_EQ(run(simulator(folder.file("t.bin"), node)).status, 0);
    EXPECT_EQ(run(simulator(folder.file("missing.bin"), node)).status, 1);  // an error goes there too
    struct stat st {};
    // lstat looks at the path itself, so a link put in place of the node would not pass for the
    // device it leads to.
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(entries(folder.path().string()), (Names{"in.trc", "null", "t.bin"}));
}

TEST_F(Programs, SixteenRunsAtOnceOnOneOutputAllSucceedWhole) {
    writeFile(folder.file("in.trc"), textTrace(50000));
    ASSERT_EQ(run(converter(folder.file("in.trc"), folder.file("t.bin"))).status, 0);
    // t.bin and alone.csv come from single runs and are what the sixteen concurrent ones must
    // reproduce.
    ASSERT_EQ(run(simulator(folder.file("t.bin"), folder.file("alone.csv"))).status, 0);
    // A user's own files with the names the temporary files once had.
    writeFile(folder.file("r.csv.partial"), "mine");
    writeFile(folder.file("c.bin.12345678.part"), "mine too");
    for (const auto& [args, output, whole] :
         {std::tuple{simulator(folder.file("t.bin"), folder.file("r.csv")), "r.csv", "alone.csv"},
          std::tuple{converter(folder.file("in.trc"), folder.file("c.bin")), "c.bin", "t.bin"}}) {
        // All sixteen are started before the first wait, otherwise they would run one after
        // another and never compete. They have the same input, so it does not matter whose output
        // ends up at the path.
        std::vector<Started> runs;
        for (int k = 0; k < 16; ++k) runs.push_back(start(args, logs.path().string()));
        for (const Started& s : runs) {
            const Finished f = wait(s);
            EXPECT_EQ(f.status, 0) << f.err;
        }
        EXPECT_EQ(readFile(folder.file(output)), readFile(folder.file(whole))) << output;
    }
    EXPECT_EQ(readFile(folder.file("r.csv.partial")), "mine");
    EXPECT_EQ(readFile(folder.file("c.bin.12345678.part")), "mine too");
    EXPECT_EQ(entries(folder.path().string()),
              (Names{"alone.csv", "c.bin", "c.bin.12345678.part", "in.trc", "r.csv", "r.csv.partial", "t.bin"}));
}

// Killed at random moments, a run leaves its output as it was or whole, and nothing beside it.
TEST_F(Programs, KilledRunsLeaveNothingBehind) {
    writeFile(folder.file("in.trc"), textTrace(400000));
    ASSERT_EQ(run(converter(folder.file("in.trc"), folder.file("whole.bin"))).status, 0);
    const Args mode{"-Cfa", "-l4", "-i512", "-M262144", "-Ropt"};
    ASSERT_EQ(run(simulator(folder.file("whole.bin"), folder.file("whole.csv"), mode)).status, 0);
    // Taken before any output exists, so each round expects exactly these names and its own
    // output.
    const Names before = entries(folder.path().string());
    std::mt19937 random(99);
    int kept = 0, written = 0;
    for (int round = 0; round < 24; ++round) {
        // Four rounds make a cycle: converter with SIGKILL, simulator with SIGKILL, converter with
        // SIGTERM, simulator with SIGTERM. The 24 rounds give each pairing six tries.
        const bool converting = round % 2 == 0;
        const std::string output = converting ? "out.bin" : "out.csv";
        writeFile(folder.file(output), "old");
        const Args args = converting ? converter(folder.file("in.trc"), folder.file(output))
                                     : simulator(folder.file("whole.bin"), folder.file(output), mode);
        const Started s = start(args, logs.path().string());
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        // The program may already have ended by now. Its process id stays reserved until wait
        // reaps it, so the signal cannot reach an unrelated process.
        const int sig = round % 4 < 2 ? SIGKILL : SIGTERM;
        ::kill(s.pid, sig);
        // The folder is examined only after the program is gone; its exit status is ignored, as a
        // run may finish or be killed.
        wait(s);
        const std::string now = readFile(folder.file(output));
        if (now == "old")
            ++kept;
        else if (now == readFile(folder.file(converting ? "whole.bin" : "whole.csv")))
            ++written;
        else
            ADD_FAILURE() << output << " is neither the old one nor whole: " << now.size() << " bytes";
        Names expected = before;
        expected.push_back(output);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(folder.path().string()), expected) << "after signal " << sig;
        // The next round uses the other output name and would find this one as an unexpected extra
        // file.
        fs::remove(folder.file(output));
    }
    EXPECT_GT(kept, 0) << "every run ended before its signal; the test proves nothing";
}

// A small file system of its own, mounted for the test; root only.
class FullDisk : public Programs {
protected:
    // The mount point lies inside folder, while traces and logs stay outside the small disk, so
    // error messages can still be written when it is full.
    void SetUp() override {
        disk = folder.file("disk");
        fs::create_directory(disk);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
        mounted = true;
    }
    // Also runs after SetUp has skipped, hence the flag. The unmount has to come before folder is
    // destroyed, because a mounted directory cannot be removed.
    void TearDown() override {
        if (mounted) ::umount(disk.c_str());
    }
    std::string disk;
    bool mounted = false;
};

TEST_F(FullDisk, RefusesWithTheWayOutAndKeepsTheOldOutput) {
    writeFile(folder.file("in.trc"), textTrace(200000));  // 800 kB of binary trace: more than the disk
    writeFile(disk + "/out.bin", "old");
    const Finished c = run(converter(folder.file("in.trc"), disk + "/out.bin"));
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find("No space left on device; free space on that disk, or give OUTPUT a path on another one."),
              std::string::npos)
        << c.err;
    EXPECT_EQ(readFile(disk + "/out.bin"), "old");

    // The binary trace goes outside the small disk, so this time only the report meets the lack of
    // space. The old r.csv must be written before the filler, while there is still room for it.
    ASSERT_EQ(run(converter(folder.file("in.trc"), folder.file("t.bin"))).status, 0);
    // The report no longer fits either, once the disk is filled.
    writeFile(disk + "/r.csv", "old");
    writeFile(disk + "/filler", std::string(1 << 20, 'x'));  // cut off where the disk is full
    const Args args = simulator(folder.file("t.bin"), disk + "/r.csv");
    const Finished s = run(args);
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("cannot be written (No space left on device); free space on that disk, or give -o a path "
                         "on another one.\nCommand line: "),
              std::string::npos)
        << s.err;
    EXPECT_EQ(readFile(disk + "/r.csv"), "old");
    // The failed runs left no temporary file on the disk.
    EXPECT_EQ(entries(disk), (Names{"filler", "out.bin", "r.csv"}));
}

TEST_F(Programs, RunningOutOfMemoryNamesTheTableThatDidNotFit) {
    writeFile(folder.file("in.trc"), textTrace(1000));
    ASSERT_EQ(run(converter(folder.file("in.trc"), folder.file("t.bin"))).status, 0);
    // 2^30 one-way sets: 4 GiB of stacks, within the plan's budget but not within 1 GiB.
    const std::string command = "ulimit -v 1048576 && exec '" + std::string(ZV_RURAVIDURE) + "' -f'" +
                                folder.file("t.bin") + "' -Cdm -a2 -b2 -c32";
    const Finished f = run({"/bin/sh", "-c", command});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("ran out of memory for the stacks of its sets; raise -a or lower -c."), std::string::npos)
        << f.err;
}

}  // namespace
