// Which system-menu commands open the About box. The platform keeps the low
// four bits of a system command for itself, so the whole block 0x10..0x1F
// (and any id whose bits under 0xFFF0 read 0x10) is the About entry.
#pragma once

#include <cstdint>

namespace chrome {

// The id of the About entry that the dialog appends to its system menu.
inline constexpr std::uint32_t kAboutCommand = 0x10;

// True when (id AND 0xFFF0) == kAboutCommand.
bool isAboutCommand(std::uint32_t id);

}  // namespace chrome
