// The minimised icon's position (see IconPosition.h).
#include "chrome/IconPosition.h"

namespace chrome {

namespace {

// (high - low - size + 1) / 2, computed modulo 2^32 so that no value of the
// inputs is undefined behaviour, then halved with C++'s truncating division.
std::int32_t centred(std::int32_t low, std::int32_t high, std::int32_t size) {
    const std::uint32_t span = static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low) -
                               static_cast<std::uint32_t>(size) + 1u;
    return static_cast<std::int32_t>(span) / 2;
}

}  // namespace

IconOrigin iconOrigin(const ClientRect& client, std::int32_t iconWidth, std::int32_t iconHeight) {
    return IconOrigin{centred(client.left, client.right, iconWidth),
                      centred(client.top, client.bottom, iconHeight)};
}

}  // namespace chrome
