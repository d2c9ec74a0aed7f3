// Which system commands open the About box: the block 0x10..0x1F, judged on
// the bits under 0xFFF0, and none of the system's own commands.
#include "chrome/SystemCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct CommandCase {
    const char* name;
    std::uint32_t id;
    bool opensAbout;
};

// CTest lists a case by its name rather than by its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class AboutCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(AboutCommand, MasksTheLowFourBits) {
    EXPECT_EQ(chrome::isAboutCommand(GetParam().id), GetParam().opensAbout) << "id 0x" << std::hex << GetParam().id;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AboutCommand,
    testing::Values(CommandCase{"TheMenuEntry", 0x10, true},
                    CommandCase{"LowBitsSet", 0x13, true},
                    CommandCase{"LastOfTheBlock", 0x1F, true},
                    CommandCase{"JustBelow", 0x0F, false},
                    CommandCase{"JustAbove", 0x20, false},
                    CommandCase{"Zero", 0x00, false},
                    CommandCase{"SiblingBlock", 0x110, false},
                    CommandCase{"Minimize", 0xF020, false},
                    CommandCase{"Close", 0xF060, false},
                    CommandCase{"MoveByMouse", 0xF012, false},
                    CommandCase{"KeyMenu", 0xF100, false},
                    CommandCase{"AllBits", 0xFFFFFFFF, false},
                    CommandCase{"HighWordIgnored", 0x00010010, true},
                    CommandCase{"HighWordIgnoredWithLowBits", 0xFFFF001F, true}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
