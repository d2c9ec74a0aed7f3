// Reading an integer setting from the text of its edit: what the dialog's data
// exchange accepts, and the sentence it shows when it refuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace settings {

struct IntegerText {
    bool ok = false;
    std::int32_t value = 0;
    std::string message;  // one sentence for the user when ok is false
};

// A decimal 32-bit signed integer: blanks (spaces and tabs) around it, an
// optional + or - right before the digits, then one or more digits 0 to 9.
// Empty text, any other character and values outside the 32-bit range are refused.
IntegerText parseInteger(std::string_view text);

}  // namespace settings
