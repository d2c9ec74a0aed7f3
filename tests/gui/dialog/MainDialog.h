// What the front end's dialog must show, as tables: its template (every control in order with
// id, kind, text and dialog-unit rectangle), the defaults of the ten edits, the label and edit
// pairs that each associativity mode enables; and the session every dialog test starts with.
#pragma once

#include "Driver.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dialog {

// Control ids; the figure is the count under "Addresses Loaded".
enum : int {
    exitButton = IDOK,
    startButton = 4,
    abortButton = 3,
    viewButton = 5,
    loadButton = 6,
    lruRadio = 1002,
    optRadio = 1003,
    directMappedRadio = 1004,
    setAssociativeRadio = 1005,
    fullyAssociativeRadio = 1006,
    instructionRadio = 1007,
    dataRadio = 1008,
    unifiedRadio = 1009,
    maxTraceLengthEdit = 1010,
    figureText = 1014,
};

enum class Kind { DefaultButton, GroupBox, RadioGroupStart, Radio, Edit, Label, RightText };

struct TemplateControl {
    int id;
    Kind kind;
    const char* text;
    short x, y, cx, cy;
};

// Template 102, in template order.
inline constexpr std::array<TemplateControl, 39> mainTemplate{{
    {1, Kind::DefaultButton, "Exit", 281, 235, 50, 14},
    {4, Kind::DefaultButton, "Start Analysis", 87, 235, 50, 14},
    {-1, Kind::GroupBox, "Cache Replacement Algorithm", 13, 12, 109, 38},
    {1002, Kind::RadioGroupStart, "LRU", 33, 25, 31, 10},
    {1003, Kind::Radio, "OPT", 33, 37, 31, 10},
    {-1, Kind::GroupBox, "Cache Associativity", 13, 113, 109, 52},
    {1004, Kind::RadioGroupStart, "Direct Mapped", 33, 126, 63, 10},
    {1005, Kind::Radio, "Set Associative", 33, 137, 65, 10},
    {1006, Kind::Radio, "Fully Associative", 33, 148, 68, 10},
    {-1, Kind::GroupBox, "Address Trace Contents", 13, 54, 109, 55},
    {1007, Kind::RadioGroupStart, "Instruction", 33, 73, 49, 10},
    {1008, Kind::Radio, "Data", 33, 84, 31, 10},
    {1009, Kind::Radio, "Unified", 33, 95, 38, 10},
    {1010, Kind::Edit, "", 289, 18, 48, 14},
    {-1, Kind::Label, "Max Trace Length =", 220, 21, 65, 8},
    {1011, Kind::Edit, "", 289, 158, 48, 14},
    {1028, Kind::Label, "Log2(Minimum  Number of Sets) =", 178, 161, 107, 8},
    {1013, Kind::Edit, "", 289, 178, 48, 14},
    {1029, Kind::Label, "Log2(Maximum Number of Sets) =", 178, 181, 107, 8},
    {1015, Kind::Edit, "", 289, 198, 48, 14},
    {1030, Kind::Label, "Log2(Maximum Degree of Associativity =", 157, 201, 128, 8},
    {1016, Kind::Edit, "", 289, 38, 48, 14},
    {1022, Kind::Label, "log2(Line Size) =", 232, 41, 53, 8},
    {1017, Kind::Edit, "", 289, 118, 48, 14},
    {1026, Kind::Label, "Cache Size Interval (Bytes) =", 193, 121, 92, 8},
    {1018, Kind::Edit, "", 289, 138, 48, 14},
    {1027, Kind::Label, "Maximum Cache Size =", 211, 141, 74, 8},
    {1019, Kind::Edit, "", 289, 58, 48, 14},
    {1023, Kind::Label, "log2(Minimum Line size) =", 204, 61, 81, 8},
    {1020, Kind::Edit, "", 289, 78, 48, 14},
    {1024, Kind::Label, "log2(Maximum Line size) =", 202, 81, 83, 8},
    {1021, Kind::Edit, "", 289, 98, 48, 14},
    {1025, Kind::Label, "log2(Cache Size) =", 225, 101, 60, 8},
    {-1, Kind::GroupBox, "", 131, 12, 209, 205},
    {3, Kind::DefaultButton, "Abort Analysis", 152, 235, 50, 14},
    {-1, Kind::GroupBox, "Addresses Loaded", 13, 174, 109, 43},
    {1014, Kind::RightText, "0", 41, 194, 52, 10},
    {5, Kind::DefaultButton, "View Results", 213, 235, 50, 14},
    {6, Kind::DefaultButton, "Load Trace", 20, 235, 50, 14},
}};

// The dialog's own properties in the template.
inline constexpr std::string_view caption = driver::mainCaption;
inline constexpr short dialogWidth = 353, dialogHeight = 263;
inline constexpr DWORD dialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
inline constexpr DWORD dialogExStyle = WS_EX_APPWINDOW;
inline constexpr std::wstring_view fontFace = L"MS Sans Serif";
inline constexpr int fontPoints = 8, fontWeight = 0, fontCharset = 1;

// The template as the driver builds it in the test's own process, to compare with.
driver::DialogTemplate templateOf();
// Window class and styles of a kind, WS_CHILD | WS_VISIBLE included.
const char* classOf(Kind kind);
DWORD styleOf(Kind kind);

// An edit with its default and the modes that enable it and its label.
struct Setting {
    int edit;
    int label;  // 0 for the label of Max Trace Length, which has no id and is never disabled
    const char* defaultText;
    bool dm, sa, fa;
};

// In the order of the label and edit pairs that the modes switch, then Max Trace Length.
inline constexpr std::array<Setting, 10> settings{{
    {1016, 1022, "4", false, true, true},
    {1019, 1023, "7", true, false, false},
    {1020, 1024, "14", true, false, false},
    {1021, 1025, "16", true, false, false},
    {1017, 1026, "512", false, false, true},
    {1018, 1027, "524288", false, false, true},
    {1011, 1028, "7", false, true, false},
    {1013, 1029, "14", false, true, false},
    {1015, 1030, "1", false, true, false},
    {1010, 0, "1000000000", true, true, true},
}};

enum class Mode { dm, sa, fa };
inline constexpr std::array<Mode, 3> modes{Mode::dm, Mode::sa, Mode::fa};
int radioOf(Mode mode);
const char* nameOf(Mode mode);
bool enabledIn(const Setting& setting, Mode mode);

// The front end as built, the Windows path the driver starts it from.
std::filesystem::path frontEnd();

// A sandbox with the front end started in it and its dialog found.
struct Session {
    driver::Sandbox box;
    driver::Program program;
    driver::Window dialog;
    Session();
};

// Load Trace up to its Open dialog: the click, then the dialog that it opens.
driver::OpenDialog openLoadTrace(const Session& session);
// A whole load: Load Trace, the file chosen, the handler finished.
void loadTrace(const Session& session, const std::filesystem::path& trace);
// The binary traces in the session's TMP folder ("trc*.tmp"), sorted by name.
std::vector<std::string> binaryTraces(const Session& session);
// Addresses as a binary trace holds them: four bytes each, least significant first.
std::string littleEndian(const std::vector<std::uint32_t>& addresses);

// Where the dialog differs from a mode's column: the enabled state of every label and edit and
// the check marks of the associativity radio buttons, one line per control ("" when all agree).
std::string differencesFromMode(const driver::Window& dialog, Mode mode);
// Start Analysis, Abort Analysis and View Results as "E" (enabled) or "D", in this order.
std::string runButtons(const driver::Window& dialog);

}  // namespace dialog
