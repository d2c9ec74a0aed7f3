// Where a minimised dialog draws its icon: centred in the client area, in the
// signed 32-bit arithmetic of the platform, halves truncated toward zero.
#pragma once

#include <cstdint>

namespace chrome {

struct ClientRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct IconOrigin {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const IconOrigin&, const IconOrigin&) = default;
};

// x = (right - left - iconWidth + 1) / 2, y likewise with top, bottom and
// iconHeight. Sums wrap as 32-bit two's complement instead of overflowing, and
// the halving truncates toward zero: a client area 0 wide with a 32-pixel icon
// gives x = -15, not -16.
IconOrigin iconOrigin(const ClientRect& client, std::int32_t iconWidth, std::int32_t iconHeight);

}  // namespace chrome
