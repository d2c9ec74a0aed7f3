// Writing a program's output file so that nothing else is hurt: the one mechanism that the
// converter and the simulator share.
//
//   files::OutputFile out;
//   if (files::Problem p = out.open(path); !p.ok()) ... p.reason, files::whatToDo(p.cause, "-o")
//   out.write(bytes, size) ...   // as often as needed
//   out.commit()                 // the output is now whole; before this, nothing was replaced
//
// What open finds at the path decides how the bytes get there:
// - a regular file, or nothing: the bytes go to a temporary file in the same folder, and commit
//   puts it in place of the output in one step, so the output is always the old file or the new
//   one, never a part. The temporary file has a name no other file has; it never takes the place
//   of, or deletes, a file it did not make. On Linux it has no name at all until commit
//   (O_TMPFILE): a killed run leaves nothing. Where the system cannot do that, the temporary file
//   is named <output>.<random>.part and SIGINT, SIGTERM and SIGHUP remove it before the program
//   ends (the program's own handlers for them, if any, run after that). On Windows the temporary
//   file is marked for deletion while it is written, so the system removes it when the program
//   ends in any way, killed included; commit unmarks it and renames it over the output.
// - a symbolic link: the file it leads to is the output, replaced as above; the link stays.
// - a device, FIFO, terminal or pipe: the bytes are written straight to it, as a shell's
//   redirection does; nothing is replaced. Opening a FIFO waits for its reader.
// - a folder: refused.
//
// Same-file checks go by identity (device and inode; on Windows volume serial number and file
// index), so a hard link, a symbolic link or another spelling of one path counts as one file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace files {

// Why an output could not be made, in words the user can act on.
enum class Cause {
    None,
    Folder,    // the output is a folder
    NoFolder,  // the folder it would be in does not exist
    Denied,    // no right to write there, or a read-only file system
    NoSpace,   // the disk or a quota is full
    SameFile,  // the output is the program's input (sameFile says so; callers set it)
    Other,
};

struct Problem {
    Cause cause = Cause::None;
    std::string reason;  // the system's phrase, without a closing full stop; empty when ok
    bool ok() const { return cause == Cause::None; }
};

// What the user can do about cause, as a clause to end a sentence with: naming is how the user
// names the output on the command line ("-o", "OUTPUT"). For example
// whatToDo(Cause::NoSpace, "-o") is "free space on that disk, or give -o a path on another one".
std::string whatToDo(Cause cause, const std::string& naming);

// Whether both paths name one existing file, by whatever names; false when either is missing.
bool sameFile(const std::string& a, const std::string& b);

class OutputFile {
public:
    OutputFile();
    ~OutputFile();  // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Finds out what path is and gets ready to write it; nothing at path changes yet (a device
    // or FIFO is opened). Once per object.
    Problem open(const std::string& path);
    // Appends size bytes.
    Problem write(const void* data, std::size_t size);
    // Makes what was written the output, whole (a regular file is flushed to the disk first).
    Problem commit();
    // Drops what was written; the output stays as it was. Bytes already written straight to a
    // device or FIFO stay written.
    void discard();

    // True when open found a device, FIFO, terminal or pipe rather than a file to replace.
    bool writesThrough() const;

    struct State;  // the platform's handles and names

private:
    std::unique_ptr<State> state_;
};

}  // namespace files
