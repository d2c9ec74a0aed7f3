// The file ends of the conversion: a trace file or standard input as a ByteSource, a file that
// the conversion writes as a ByteSink, and convertToFile, which reports every failure of the
// output as a sentence.
#include "trace/Conversion.h"
#include "trace/FileSink.h"
#include "trace/WideAddresses.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "files/MappedFile.h"

namespace trace {

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// The C runtime's reason for errno, without a closing full stop of its own.
std::string reason(int error) {
    std::string text = error != 0 ? std::strerror(error) : "unknown error";
    while (!text.empty() && (text.back() == '.' || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class FileSource final : public ByteSource {
public:
    FileSource(std::FILE* file, bool owned) : file_(file), owned_(owned) {}
    ~FileSource() override { close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        if (file_ == nullptr) {
            return 0;
        }
        // A read error ends the input like the end of the file does; it is remembered, as the
        // stream's own error flag goes when the file closes.
        const std::size_t got = std::fread(buffer, 1, capacity, file_);
        if (got < capacity && std::ferror(file_)) {
            failed_ = true;
        }
        return got;
    }

    // A view whose file another program shortened read zeros from there on.
    bool readFailed() const override { return failed_ || (view_ && view_->damaged()); }

    void close() override {
        if (view_) {
            failed_ = failed_ || view_->damaged();
            view_.reset();
        }
        if (file_ != nullptr && owned_) {
            std::fclose(file_);
        }
        file_ = nullptr;
    }

    bool mapWhole(unsigned char*& data, std::size_t& size) override {
#ifndef _WIN32
        // Only a file of our own opening is known to start where the stream started; small ones
        // are read as quickly.
        struct stat info {};
        if (file_ == nullptr || !owned_ || view_ || ::fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size < static_cast<off_t>(kSmallestMapped)) {
            return false;
        }
        view_ = files::MappedFile::map(file_, static_cast<std::uint64_t>(info.st_size), true);
        if (!view_) {
            return false;
        }
        data = view_->privateData();
        size = view_->length();
        return true;
#else
        (void)data;
        (void)size;
        return false;
#endif
    }

private:
    static constexpr std::size_t kSmallestMapped = 8 * 1024 * 1024;

    std::FILE* file_;
    bool owned_;
    bool failed_ = false;
    std::unique_ptr<files::MappedFile> view_;  // the whole file, once mapWhole has made it
};

}  // namespace

OpenedSource openTraceFile(const std::string& path) {
    OpenedSource opened;
    if (isFolder(path)) {
        opened.message = "The trace " + quoted(path) + " is a folder, not a file.";
        return opened;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        opened.message = "The trace " + quoted(path) + " cannot be opened for reading: " + reason(errno) + ".";
        return opened;
    }
    // Some systems open what they cannot read (a folder on Linux); the first read tells.
    errno = 0;
    const int first = std::fgetc(file);
    if (first == EOF && std::ferror(file)) {
        const int error = errno;
        std::fclose(file);
        opened.message = "The trace " + quoted(path) + " cannot be read: " + reason(error) + ".";
        return opened;
    }
    if (first != EOF) {
        std::ungetc(first, file);
    }
    opened.source = std::make_unique<FileSource>(file, true);
    return opened;
}

std::unique_ptr<ByteSource> openFileSource(const std::string& path) { return openTraceFile(path).source; }

std::unique_ptr<ByteSource> standardInputSource() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);  // the text-mode rules are the conversion's own
#endif
    return std::make_unique<FileSource>(stdin, false);
}

FileSink::FileSink(const std::string& path, const std::string& what) : path_(path), what_(what) {
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        message_ = "The " + what_ + " " + quoted(path_) + " cannot be created: " + reason(errno) + ".";
    }
}

FileSink::~FileSink() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool FileSink::write(const unsigned char* data, std::size_t size) {
    if (file_ == nullptr || writeFailed_) {
        return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) {
        writeError_ = errno;
        writeFailed_ = true;
        return false;
    }
    return true;
}

bool FileSink::close() {
    if (file_ == nullptr) {
        return message_.empty();
    }
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (writeFailed_) {
        message_ = "Writing the " + what_ + " " + quoted(path_) + " failed: " + reason(writeError_) + ".";
        return false;
    }
    if (!closed) {
        message_ = "Closing the " + what_ + " " + quoted(path_) + " failed: " + reason(closeError) + ".";
        return false;
    }
    return true;
}

ConversionResult convertToFile(ByteSource& text, const std::string& binaryPath, const ProgressFn& progress,
                               const ConversionOptions& options) {
    FileSink sink(binaryPath, "binary trace");
    if (!sink.opened()) {
        text.close();
        ConversionResult result;
        result.message = sink.message();
        return result;
    }
    ConversionResult result = convert(text, sink, progress, options);
    const bool closed = sink.close();
    if (result.ok && closed && result.wide) {
        if (auto written = openFileSource(binaryPath)) {
            countMerges(result, *written);
        }
    }
    if (result.ok && !closed) {
        result.ok = false;
        result.message = sink.message();
    } else if (!result.ok && !closed) {
        result.message = sink.message();  // the write that failed, which stopped the conversion
    }
    return result;
}

}  // namespace trace
