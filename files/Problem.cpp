// The advice that goes with each cause, the same on every platform.
#include "files/OutputFile.h"

namespace files {

std::string whatToDo(Cause cause, const std::string& naming) {
    switch (cause) {
    case Cause::None: return {};
    case Cause::Folder: return "give " + naming + " the path of a file, not of a folder";
    case Cause::NoFolder: return "give " + naming + " a path in a folder that exists";
    case Cause::Denied: return "give " + naming + " a path that you may write to";
    case Cause::NoSpace: return "free space on that disk, or give " + naming + " a path on another one";
    case Cause::SameFile: return "give " + naming + " another path";
    case Cause::Other: return "give " + naming + " another path";
    }
    return {};
}

}  // namespace files
