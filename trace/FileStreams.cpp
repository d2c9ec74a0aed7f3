// The file ends of the conversion: a trace file as a ByteSource, the binary trace as a ByteSink,
// and convertToFile, which reports every failure of the output as a sentence.
#include "trace/Conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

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
    explicit FileSource(std::FILE* file) : file_(file) {}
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

    bool readFailed() const override { return failed_; }

    void close() override {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

private:
    std::FILE* file_;
    bool failed_ = false;
};

class FileSink final : public ByteSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}

    bool write(const unsigned char* data, std::size_t size) override {
        if (std::fwrite(data, 1, size, file_) != size) {
            error_ = errno;
            return false;
        }
        return true;
    }

    int error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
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
    opened.source = std::make_unique<FileSource>(file);
    return opened;
}

std::unique_ptr<ByteSource> openFileSource(const std::string& path) { return openTraceFile(path).source; }

ConversionResult convertToFile(ByteSource& text, const std::string& binaryPath, const ProgressFn& progress) {
    errno = 0;
    std::FILE* file = std::fopen(binaryPath.c_str(), "wb");
    if (file == nullptr) {
        const int error = errno;
        text.close();
        ConversionResult result;
        result.message = "The binary trace " + quoted(binaryPath) + " cannot be created: " + reason(error) + ".";
        return result;
    }
    FileSink sink(file);
    ConversionResult result = convert(text, sink, progress);
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    if (!result.ok) {
        result.message = "Writing the binary trace " + quoted(binaryPath) + " failed: " + reason(sink.error()) + ".";
    } else if (!closed) {
        result.ok = false;
        result.message = "Closing the binary trace " + quoted(binaryPath) + " failed: " + reason(closeError) + ".";
    }
    return result;
}

}  // namespace trace
