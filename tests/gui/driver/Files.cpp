// The test's own folders and files: the sandbox a program runs in, reading what it wrote, and
// holding a file open the way another program might.
#include "Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace driver {

namespace fs = std::filesystem;

namespace {

// An empty start matches every text. The length test must come first, because std::equal reads as
// many characters of text as start has.
bool startsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               // The casts are needed because std::tolower is undefined for negative values, which
               // a plain char holds for bytes above 127 where char is signed.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The length test guards the subtraction, which would wrap around for a text shorter than end. For
// "trc1.tmp" and ".TMP", the last four characters are compared.
bool endsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && startsWithNoCase(text.substr(text.size() - end.size()), end);
}

// The folder that holds every sandbox: ZV_SANDBOX_ROOT (set by the test's registration) or one
// in the test process's own temporary folder.
fs::path defaultBase() {
    // An empty variable counts as unset.
    if (const char* root = std::getenv("ZV_SANDBOX_ROOT"); root && *root) return windowsPath(root);
    char temp[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof temp, temp);
    return fs::path(std::string(temp, length)) / "zv-sandboxes";
}

// "Suite/Param.Name/3" -> "Suite-Param.Name-3": one folder level per test.
std::string currentTestName() {
    // Outside a running test gtest returns null here, and the folder is then called "no-test".
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '-';
    return name;
}

}  // namespace

// Turns a Unix path into the one Wine shows under its Z: drive: "/tmp/a" becomes "Z:\tmp\a". A
// path without a leading slash, such as "C:\a", comes back unchanged.
fs::path windowsPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return fs::path(std::string(path));
    std::string windows = "Z:" + std::string(path);
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return fs::path(windows);
}

// Binary mode keeps line ends and every other byte as the program wrote them. An empty file gives
// an empty string.
std::string readFile(const fs::path& file, Where where) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Failure("The file " + file.string() + " cannot be read.", where);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Sandbox::Sandbox() : Sandbox(defaultBase(), currentTestName()) {}

// Starts from empty folders. A second Sandbox with the same base and name therefore wipes what the
// first one holds, so two in one test need different names.
Sandbox::Sandbox(const fs::path& base, std::string_view name) : root_(base / std::string(name)) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);  // what an earlier run of the same test left
    fs::create_directories(app());
    fs::create_directories(tmp());
}

// The name may contain subfolders, which are made as needed. An existing file is replaced.
fs::path Sandbox::writeFile(std::string_view name, std::string_view bytes) const {
    fs::path file = root_ / std::string(name);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check after it also catches a write that fails only at
    // the end.
    out.close();
    if (!out) throw Failure("The file " + file.string() + " cannot be written.", Where::current());
    return file;
}

// Looks at regular files directly in the folder, not in subfolders. Both ends must match, and the
// names keep their own case.
std::vector<std::string> Sandbox::tmpFiles(std::string_view prefix, std::string_view suffix) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp())) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && startsWithNoCase(name, prefix) && endsWithNoCase(name, suffix))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting lets tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// Share mode 0 makes other attempts to open the file for reading or writing fail while this object
// lives. OPEN_EXISTING means a missing file is an error and is not created.
ExclusiveHold::ExclusiveHold(const fs::path& file, Where where)
    : handle_(CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE)
        throw Failure("The file " + file.string() + " cannot be held open (error " +
                          std::to_string(GetLastError()) + ").",
                      where);
}

// A constructor that throws leaves no object to destroy, so the handle is valid here.
ExclusiveHold::~ExclusiveHold() { CloseHandle(handle_); }

}  // namespace driver
