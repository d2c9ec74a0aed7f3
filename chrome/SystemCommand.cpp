// The About-command rule (see SystemCommand.h).
#include "chrome/SystemCommand.h"

namespace chrome {

bool isAboutCommand(std::uint32_t id) {
    return (id & 0xFFF0u) == kAboutCommand;
}

}  // namespace chrome
