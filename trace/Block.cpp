// The parsers of one block: the dialog's format, whose records may run over lines, and the
// formats of one reference per line.
#include "trace/Block.h"

#include "trace/HexAddress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace trace {

void BlockResult::clear() {
    records = 0;
    wideIndex.clear();
    wideHigh.clear();
    lines = skipped = leftOut = flushes = 0;
    std::fill(std::begin(byKind), std::end(byKind), 0);
    firstSkipped.clear();
    inputEnds = lastWithoutLineEnd = endsBeforeAddress = anyNumber = false;
    pendingKind = kOtherKind;
    repeatsBefore = 0;
    lastLow = lastHigh = 0;
}

std::size_t applyTextMode(unsigned char* data, std::size_t size, bool& ctrlZ) {
    if (auto* z = static_cast<unsigned char*>(std::memchr(data, 0x1A, size))) {
        size = static_cast<std::size_t>(z - data);
        ctrlZ = true;
    }
    auto* cr = static_cast<unsigned char*>(std::memchr(data, '\r', size));
    if (cr == nullptr) {
        return size;
    }
    std::size_t write = static_cast<std::size_t>(cr - data);
    for (std::size_t read = write; read < size; ++read) {
        if (!(data[read] == '\r' && read + 1 < size && data[read + 1] == '\n')) {
            data[write++] = data[read];
        }
    }
    return write;
}

namespace {

constexpr std::size_t kSkippedShown = 5;

std::size_t capacityFor(std::size_t bytes) { return bytes / 2 + 4; }

void reserve(BlockResult& result, std::size_t bytes, bool wantKinds) {
    const std::size_t need = capacityFor(bytes);
    if (result.capacity < need) {
        result.addresses.reset(new std::uint32_t[need]);  // left uninitialised: only written entries are read
        result.capacity = need;
        result.kinds.reset();
    }
    if (wantKinds && !result.kinds) {
        result.kinds.reset(new std::uint8_t[result.capacity]);
    }
}

// Writes the records a block keeps.
class Records {
public:
    Records(BlockResult& result, const BlockOptions& options)
        : result_(result),
          out_(result.addresses.get()),
          kinds_(options.wantKinds ? result.kinds.get() : nullptr),
          keep_(options.kinds) {}
    ~Records() { result_.records = static_cast<std::size_t>(out_ - result_.addresses.get()); }

    void put(std::uint32_t low, std::uint32_t high, std::uint8_t kind) {
        if ((keep_ & kind) == 0) {
            ++result_.leftOut;
            return;
        }
        if (high != 0) {
            result_.wideIndex.push_back(static_cast<std::uint32_t>(out_ - result_.addresses.get()));
            result_.wideHigh.push_back(high);
        }
        if (kinds_ != nullptr) {
            kinds_[out_ - result_.addresses.get()] = kind;
        }
        ++result_.byKind[std::countr_zero(static_cast<unsigned>(kind))];
        *out_++ = low;
    }

    // The common case of the dialog's format: every kind kept, no kinds wanted.
    void putPlain(std::uint32_t low) { *out_++ = low; }

    std::size_t count() const { return static_cast<std::size_t>(out_ - result_.addresses.get()); }

private:
    BlockResult& result_;
    std::uint32_t* out_;
    std::uint8_t* kinds_;
    KindSet keep_;
};

std::uint8_t trcKind(unsigned char c) {
    switch (c | 0x20) {
    case 'i': return kFetch;
    case 'r':
    case 'l':
    case 'd': return kRead;
    case 'w':
    case 's': return kWrite;
    default: return kOtherKind;
    }
}

// The kind of the record whose first field ends in the space at `space`: the first byte of the
// line that the space stands on, within the field.
std::uint8_t kindBefore(const unsigned char* fieldStart, const unsigned char* space) {
    const unsigned char* p = space;
    while (p > fieldStart && p[-1] != '\n') {
        --p;
    }
    return p < space ? trcKind(*p) : static_cast<std::uint8_t>(kOtherKind);
}

// The "%x" number at p, which is no white space: its low 32 bits (negated modulo 2^32 after a
// minus sign) and the bits above them. False when no number begins there, with p past a sign.
bool readNumber(const unsigned char*& p, std::uint32_t& low, std::uint32_t& high) {
    const std::uint64_t eight = eightHexDigits(p);
    if (eight != kNotEightDigits && hexDigit(p[8]) < 0) {
        p += 8;
        low = static_cast<std::uint32_t>(eight);
        high = 0;
        return true;
    }
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    bool anyDigit = false;
    if (*p == '0') {
        anyDigit = true;
        ++p;
        if (*p == 'x' || *p == 'X') {
            ++p;
        }
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (int digit; (digit = hexDigit(*p)) >= 0; ++p) {
        overflow |= (value >> 60) != 0;
        value = value * 16 + static_cast<unsigned>(digit);
        anyDigit = true;
    }
    if (!anyDigit) {
        return false;
    }
    const auto magnitude = static_cast<std::uint32_t>(value);
    low = negative ? 0u - magnitude : magnitude;
    high = static_cast<std::uint32_t>(value >> 32);
    if (overflow && high == 0) {
        high = 1;  // bits were lost beyond 64: the address is wide all the same
    }
    return true;
}

// Kept in locals while the loop runs (stores through the record pointer could otherwise alias
// them), and stored in the result when the block ends.
struct TrcCarry {
    BlockResult& result;
    bool anyNumber = false;
    std::size_t repeatsBefore = 0;
    std::uint32_t lastLow = 0;
    std::uint32_t lastHigh = 0;

    ~TrcCarry() {
        result.anyNumber = anyNumber;
        result.repeatsBefore = repeatsBefore;
        result.lastLow = lastLow;
        result.lastHigh = lastHigh;
    }
};

void parseTrc(const unsigned char* p, const unsigned char* end, bool final, const BlockOptions& options,
              BlockResult& result, bool startsBeforeAddress, std::uint8_t startKind) {
    Records out(result, options);
    TrcCarry carry{result};
    const bool plain = options.kinds == kAllKinds && !options.wantKinds;
    std::uint8_t kind = startKind;
    bool pendingAddress = startsBeforeAddress;
    if (p >= end) {
        return;
    }
    for (;;) {
        if (!pendingAddress) {
            // The first field: up to and including the next space.
            const unsigned char* space;
            if (p[0] == ' ') {
                space = p;
            } else if (p[1] == ' ' && p + 1 < end) {
                space = p + 1;
            } else {
                space = static_cast<const unsigned char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
                if (space == nullptr) {
                    return;  // the field runs on: the next block, starting at a line end, reads it alike
                }
            }
            if (!plain) {
                kind = kindBefore(p, space);
            }
            p = space + 1;
        }
        pendingAddress = false;
        while (isHexSpace(*p)) {
            ++p;
        }
        if (p >= end) {
            if (!final) {
                result.endsBeforeAddress = true;
                result.pendingKind = kind;
            }
            return;
        }
        std::uint32_t low, high;
        if (readNumber(p, low, high)) {
            carry.lastLow = low;
            carry.lastHigh = high;
            carry.anyNumber = true;
        } else {
            low = carry.lastLow;
            high = carry.lastHigh;
        }
        if (plain && high == 0) {
            out.putPlain(low);
        } else {
            out.put(low, high, kind);
        }
        if (!carry.anyNumber) {
            carry.repeatsBefore = out.count();
        }
        // The rest of the line.
        if (*p == '\n') {
            ++p;
        } else {
            const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (lf == nullptr) {
                result.lastWithoutLineEnd = true;
                return;
            }
            p = lf + 1;
        }
        if (p >= end) {
            return;
        }
    }
}

// Hex digits up to a stop byte: at most 16, none of them a prefix. Returns the byte after them
// when stop follows, else null.
inline const unsigned char* plainHex(const unsigned char* p, unsigned char stop, std::uint64_t& value) {
    std::uint64_t v = 0;
    int digits = 0;
    for (int digit; digits < 16 && (digit = hexDigit(*p)) >= 0; ++p, ++digits) {
        v = v * 16 + static_cast<unsigned>(digit);
    }
    value = v;
    return digits > 0 && *p == stop ? p + 1 : nullptr;
}

// The lines as their writers print them, without a look at the general rules: "2 400d7d4",
// "l 0x1fffff50 1", "I  0400d7d4,8" and " L 1ffefffd78,8", each ended by an LF. Returns the byte
// after the line end, or null for any other line (the general rules decide it then). The bytes
// read stay within the line: its LF stops every step.
const unsigned char* commonLine(Format format, const unsigned char* p, LineReference& reference) {
    switch (format) {
    case Format::Din: {
        static constexpr Kind kinds[] = {kRead, kWrite, kFetch, kOtherKind};
        const unsigned label = p[0] - static_cast<unsigned>('0');
        if (label > 3 || p[1] != ' ') {
            return nullptr;
        }
        reference.kind = kinds[label];
        reference.modify = false;
        return plainHex(p + 2, '\n', reference.address);
    }
    case Format::Ls: {
        const unsigned char letter = p[0];
        if ((letter != 'l' && letter != 's') || p[1] != ' ' || p[2] != '0' || p[3] != 'x') {
            return nullptr;
        }
        const unsigned char* after = plainHex(p + 4, ' ', reference.address);
        if (after == nullptr) {
            return nullptr;
        }
        while (*after >= '0' && *after <= '9') {
            ++after;
        }
        reference.kind = letter == 'l' ? kRead : kWrite;
        reference.modify = false;
        return *after == '\n' ? after + 1 : nullptr;
    }
    case Format::Lackey: {
        Kind kind;
        bool modify = false;
        if (p[0] == 'I' && p[1] == ' ' && p[2] == ' ') {
            kind = kFetch;
        } else if (p[0] == ' ' && (p[1] == 'L' || p[1] == 'S' || p[1] == 'M') && p[2] == ' ') {
            kind = p[1] == 'S' ? kWrite : kRead;
            modify = p[1] == 'M';
        } else {
            return nullptr;
        }
        const unsigned char* after = plainHex(p + 3, ',', reference.address);
        if (after == nullptr || *after < '0' || *after > '9') {
            return nullptr;
        }
        while (*after >= '0' && *after <= '9') {
            ++after;
        }
        reference.kind = kind;
        reference.modify = modify;
        return *after == '\n' ? after + 1 : nullptr;
    }
    default: return nullptr;
    }
}

void putReference(Records& out, const LineReference& reference) {
    const auto low = static_cast<std::uint32_t>(reference.address);
    const auto high = static_cast<std::uint32_t>(reference.address >> 32);
    if (reference.modify) {
        out.put(low, high, kRead);
        out.put(low, high, kWrite);
    } else {
        out.put(low, high, reference.kind);
    }
}

void parseLines(const unsigned char* p, const unsigned char* end, const BlockOptions& options, BlockResult& result) {
    Records out(result, options);
    std::int64_t line = 0;
    while (p < end) {
        LineReference common;
        if (const unsigned char* next = commonLine(options.format, p, common); next != nullptr && next <= end) {
            ++line;
            putReference(out, common);
            p = next;
            continue;
        }
        const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const unsigned char* lineEnd = lf != nullptr ? lf : end;
        ++line;
        LineReference reference;
        switch (readLine(options.format, p, lineEnd, reference)) {
        case LineFit::Reference: putReference(out, reference); break;
        case LineFit::Flush: ++result.flushes; break;
        case LineFit::NoRule:
            if (result.firstSkipped.size() < kSkippedShown) {
                result.firstSkipped.push_back(
                    {line, std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(lineEnd - p))});
            }
            ++result.skipped;
            break;
        case LineFit::Comment: break;
        }
        p = lf != nullptr ? lf + 1 : end;
    }
    result.lines = line;
}

}  // namespace

void parseBlock(const unsigned char* begin, const unsigned char* end, bool final, const BlockOptions& options,
                BlockResult& result, bool startsBeforeAddress, std::uint8_t startKind) {
    result.clear();
    reserve(result, static_cast<std::size_t>(end - begin), options.wantKinds);
    if (options.format == Format::Trc) {
        parseTrc(begin, end, final, options, result, startsBeforeAddress, startKind);
    } else {
        parseLines(begin, end, options, result);
    }
}

}  // namespace trace
