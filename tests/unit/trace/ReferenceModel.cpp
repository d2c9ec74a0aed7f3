// The model: a text-mode byte stream with one byte of push-back, and the conversion steps
// written out one after another.
#include "ReferenceModel.h"

namespace tracetest {

namespace {

// Converts a text trace by pulling characters from a single TextStream. modelConvert skips four
// lines, then for each record reads past a space, lets scanHex take the number and reads past the
// end of the line. Each helper starts where the last one stopped, because position and pushed-back
// character live in the stream. recordBytes is a separate step that lays the addresses out as
// bytes.
constexpr int kEnd = -1;

// fgetc on a text-mode stream: CR LF gives LF, a lone CR is itself, Ctrl-Z ends everything.
class TextStream {
public:
    explicit TextStream(const std::string& raw) : raw_(raw) {}

    int get() {
        if (pushed_ != kEnd) {
            const int c = pushed_;
            pushed_ = kEnd;
            return c;
        }
        if (ended_ || pos_ >= raw_.size()) {
            ended_ = true;
            return kEnd;
        }
        // The unsigned type keeps byte 0xFF at 255; as a negative char it could equal kEnd.
        const unsigned char c = static_cast<unsigned char>(raw_[pos_++]);
        if (c == 0x1A) {
            ended_ = true;
            return kEnd;
        }
        if (c == '\r' && pos_ < raw_.size() && raw_[pos_] == '\n') {
            ++pos_;
            return '\n';
        }
        return c;
    }

    void unget(int c) { pushed_ = c; }

private:
    // Held by reference, so the string must outlive the stream.
    const std::string& raw_;
    std::size_t pos_ = 0;
    int pushed_ = kEnd;
    bool ended_ = false;
};

bool isHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::uint32_t digitValue(int c) {
    if (c <= '9') {
        return static_cast<std::uint32_t>(c - '0');
    }
    // Setting bit 0x20 folds upper case to lower: 'F' becomes 'f', which gives 15.
    return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}

bool isWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

enum class Scan { Stored, Nothing, Eof };

// fscanf(stream, "%x", &address).
Scan scanHex(TextStream& in, std::uint32_t& address) {
    int c = in.get();
    while (isWhite(c)) {
        c = in.get();
    }
    if (c == kEnd) {
        return Scan::Eof;
    }
    bool minus = false;
    if (c == '+' || c == '-') {
        minus = c == '-';
        c = in.get();
    }
    bool digits = false;
    if (c == '0') {
        digits = true;
        c = in.get();
        if (c == 'x' || c == 'X') {
            // The leading 0 already counted as a digit, so "0x" followed by a non-digit stores 0.
            c = in.get();
        }
    }
    std::uint64_t value = 0;
    while (isHexDigit(c)) {
        // Taking the remainder at each digit keeps the low 32 bits: "123456789" gives 0x23456789.
        value = (value * 16 + digitValue(c)) % 0x100000000ull;
        digits = true;
        c = in.get();
    }
    // The stopping character is often the LF that modelConvert looks for next; losing it would
    // swallow the following line.
    if (c != kEnd) {
        in.unget(c);
    }
    if (!digits) {
        return Scan::Nothing;
    }
    // "-1" gives 0xFFFFFFFF; the outer remainder brings "-0" back to 0.
    address = static_cast<std::uint32_t>(minus ? (0x100000000ull - value) % 0x100000000ull : value);
    return Scan::Stored;
}

// Reads until `stop` has been read; false when the input ends first.
bool readPast(TextStream& in, int stop) {
    for (;;) {
        const int c = in.get();
        if (c == kEnd) {
            return false;
        }
        if (c == stop) {
            return true;
        }
    }
}

}  // namespace

ModelResult modelConvert(const std::string& raw) {
    ModelResult result;
    TextStream in(raw);
    std::uint32_t address = 0;
    std::int64_t count = 0;
    bool header = true;
    for (int line = 0; line < 4 && header; ++line) {
        header = readPast(in, '\n');
    }
    while (header) {
        // The search for a space crosses line ends, so a line without one is passed over.
        if (!readPast(in, ' ')) {
            break;
        }
        // Only Eof stops here. On Nothing the address keeps its previous value, which is recorded
        // again, or 0 for a first record.
        if (scanHex(in, address) == Scan::Eof) {
            break;
        }
        result.addresses.push_back(address);
        ++count;
        if (!readPast(in, '\n')) {
            break;
        }
        // 200 records that all end in LF report 100, 200 and, after the loop, 200 again.
        if (count % 100 == 0) {
            result.progress.push_back(count);
        }
    }
    result.progress.push_back(count);
    return result;
}

std::vector<unsigned char> recordBytes(const std::vector<std::uint32_t>& addresses) {
    std::vector<unsigned char> bytes;
    for (const std::uint32_t a : addresses) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(a >> shift));
        }
    }
    return bytes;
}

}  // namespace tracetest
