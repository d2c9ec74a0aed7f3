// What the class layer does with an exception that reaches the system's code:
// it stops there, and the user is told once that the action was abandoned.
#pragma once

namespace framework {

void reportUnexpectedError();

}  // namespace framework
