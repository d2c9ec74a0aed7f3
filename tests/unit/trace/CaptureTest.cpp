// trccapture on a real program: a small C program, compiled here, that walks an array of known
// size and prints where the array and its code lie. Its captured writes must hold every
// element's address, its fetches must fall in its code, and the fetches counted must equal
// lackey's own count of guest instructions.
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace tracetest {
namespace {

namespace fs = std::filesystem;

// Runs the capture tool through the shell on a freshly compiled program and compares its files
// with what the program and lackey report themselves. The fixture compiles the program in a new
// folder for each test, and capture() leaves the tool's stdout and stderr there as files that the
// tests then read. This constant must equal N in the program's text below.
constexpr int kElements = 1000;

// The functions are kept out of line so that each has its own address, and afterWalk marks where
// walk's code ends. The exit code 7 is unlikely to come from anything else, so a test can tell
// that it was passed through.
const char* kProgram = R"(#include <stdio.h>
#define N 1000
int array[N];
__attribute__((noinline)) void walk(void) { for (int i = 0; i < N; ++i) array[i] = i; }
__attribute__((noinline)) void afterWalk(void) { __asm__ volatile(""); }
int main(void) {
    walk();
    afterWalk();
    printf("%lx %lx %lx\n", (unsigned long)array, (unsigned long)walk, (unsigned long)afterWalk);
    return 7;
}
)";

// Gives the command's exit code, or -1 when the shell did not exit normally.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Capture : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running.
        if (run("command -v valgrind >/dev/null 2>&1") != 0 || run("command -v cc >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "valgrind or a C compiler is missing (scripts/setup.sh installs them)";
        }
        writeFile(folder.file("walk.c"), kProgram);
        ASSERT_EQ(run("cd '" + folder.path().string() + "' && cc -O0 -o walk walk.c"), 0);
    }

    // The redirections come after the cd, so both files land in the test's folder and each call
    // overwrites those of the one before.
    int capture(const std::string& options) {
        return run("cd '" + folder.path().string() + "' && '" ZV_TRCCAPTURE "' " + options +
                   " >stdout.txt 2>stderr.txt");
    }

    TempFolder folder;
};

// Reads the decimal number that follows the text, past spaces and without its grouping commas:
// "1,234" gives 1234. A missing text or number gives the largest value, which no real count
// equals, so the comparison in the test fails.
unsigned long long number(const std::string& text, const std::string& after) {
    const auto at = text.find(after);
    if (at == std::string::npos) {
        return ~0ull;
    }
    std::string digits;
    std::size_t start = at + after.size();
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    for (std::size_t i = start;
         i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ','); ++i) {
        if (text[i] != ',') {
            digits += text[i];
        }
    }
    return digits.empty() ? ~0ull : std::stoull(digits);
}

TEST_F(Capture, TracesTheProgramAsLackeySeesIt) {
    // 7 is the traced program's own exit code, handed on by the tool.
    ASSERT_EQ(capture("-o walk.bin --text walk.trc --log valgrind.log -- ./walk"), 7)
        << readFile(folder.file("stderr.txt"));
    // The program's own output is its own.
    std::istringstream printed(readFile(folder.file("stdout.txt")));
    unsigned long array = 0, walk = 0, afterWalk = 0;
    printed >> std::hex >> array >> walk >> afterWalk;
    ASSERT_NE(array, 0u) << readFile(folder.file("stdout.txt"));
    // The range from walk to afterWalk is used below as walk's code, which holds only if the
    // functions lie in this order.
    ASSERT_LT(walk, afterWalk);

    std::istringstream text(readFile(folder.file("walk.trc")));
    std::string line;
    // The text trace starts with four header lines.
    for (int i = 0; i < 4; ++i) {
        std::getline(text, line);
    }
    std::set<std::uint32_t> written;
    std::vector<std::uint32_t> all;
    long fetchesInWalk = 0, fetches = 0;
    while (std::getline(text, line)) {
        // Skips the kind letter and the space, then keeps the low 32 bits of the hex address.
        const auto address = static_cast<std::uint32_t>(std::stoul(line.substr(2), nullptr, 16));
        all.push_back(address);
        if (line[0] == 'W') {
            written.insert(address);
        } else if (line[0] == 'I') {
            ++fetches;
            // The program printed full addresses, so they are cut to 32 bits as well before
            // comparing.
            fetchesInWalk +=
                address >= static_cast<std::uint32_t>(walk) && address < static_cast<std::uint32_t>(afterWalk);
        }
    }
    for (int i = 0; i < kElements; ++i) {
        // An int takes 4 bytes here, so element 3 is looked for at array + 12.
        ASSERT_TRUE(written.count(static_cast<std::uint32_t>(array + 4 * i))) << "element " << i << " was not written";
    }
    // Even a plain loop needs more than three instructions per element without optimisation.
    EXPECT_GT(fetchesInWalk, 3 * kElements) << "the loop's instructions";
    // lackey's own count of what ran.
    const std::string log = readFile(folder.file("valgrind.log"));
    EXPECT_EQ(static_cast<unsigned long long>(fetches), number(log, "guest instrs:")) << log;
    const std::string summary = readFile(folder.file("stderr.txt"));
    EXPECT_EQ(number(summary, "Instruction fetches "), static_cast<unsigned long long>(fetches)) << summary;
    // The binary trace holds the same records as the text trace.
    const std::string binary = readFile(folder.file("walk.bin"));
    ASSERT_EQ(binary.size(), all.size() * 4);
    // The sizes already match; every 97th record is compared as a sample. memcpy takes the bytes
    // in the machine's own order, so this expects a little-endian host.
    for (std::size_t i = 0; i < all.size(); i += 97) {
        std::uint32_t value = 0;
        std::memcpy(&value, binary.data() + 4 * i, 4);
        ASSERT_EQ(value, all[i]) << "record " << i;
    }
}

TEST_F(Capture, StopsAfterTheMaximumAndKeepsOnlyTheKindsAsked) {
    // 0 and not 7, because the capture ends before the program can return.
    ASSERT_EQ(capture("--max 5000 --kinds=i -o walk.bin -- ./walk"), 0) << readFile(folder.file("stderr.txt"));
    EXPECT_EQ(fs::file_size(folder.file("walk.bin")), 5000u * 4);
    EXPECT_NE(readFile(folder.file("stderr.txt")).find("stopped after 5000 references"), std::string::npos);
    EXPECT_EQ(readFile(folder.file("stdout.txt")), "") << "the program did not run to its end";
}

TEST_F(Capture, FailuresSayWhyAndLeaveNothing) {
    EXPECT_NE(capture("-o walk.bin -- ./missing-program"), 0);
    EXPECT_FALSE(fs::exists(folder.file("walk.bin")));
    EXPECT_EQ(capture("-o nowhere/walk.bin -- ./walk"), 125);
    EXPECT_NE(readFile(folder.file("stderr.txt")).find("\"nowhere/walk.bin\" cannot be created"), std::string::npos)
        << readFile(folder.file("stderr.txt"));
    EXPECT_EQ(capture("-o walk.bin"), 2);
    EXPECT_NE(readFile(folder.file("stderr.txt")).find("must follow --"), std::string::npos);
    // One look at the end covers the leftovers of all three failed runs.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

}  // namespace
}  // namespace tracetest
