// Line rules of din, lackey and ls, and the look at the first lines that names a format.
#include "trace/Formats.h"

#include "trace/HexAddress.h"

#include <cstring>
#include <vector>

namespace trace {

namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

const unsigned char* skipBlanks(const unsigned char* p, const unsigned char* end) {
    while (p < end && isBlank(*p)) {
        ++p;
    }
    return p;
}

// Hex digits with an optional 0x or 0X, at most 16 significant ones; false when there is none
// or the number does not fit 64 bits.
bool readHex64(const unsigned char*& p, const unsigned char* end, std::uint64_t& value) {
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }
    const unsigned char* start = p;
    std::uint64_t v = 0;
    for (int digit; p < end && (digit = hexDigit(*p)) >= 0; ++p) {
        if ((v >> 60) != 0) {
            return false;
        }
        v = v * 16 + static_cast<unsigned>(digit);
    }
    value = v;
    return p > start;
}

bool readDecimal(const unsigned char*& p, const unsigned char* end) {
    const unsigned char* start = p;
    while (p < end && *p >= '0' && *p <= '9') {
        ++p;
    }
    return p > start;
}

// After an address: the end of the line, or white space and whatever follows.
bool addressEnds(const unsigned char* p, const unsigned char* end) { return p == end || isBlank(*p); }

bool isValgrindMessage(const unsigned char* p, const unsigned char* end) {
    // "==1234==" or "--1234--"
    if (end - p < 3 || (p[0] != '=' && p[0] != '-') || p[1] != p[0]) {
        return false;
    }
    const unsigned char mark = p[0];
    const unsigned char* q = p + 2;
    if (!readDecimal(q, end)) {
        return false;
    }
    return end - q >= 2 && q[0] == mark && q[1] == mark;
}

LineFit readDin(const unsigned char* p, const unsigned char* end, LineReference& reference) {
    if (p == end || *p < '0' || *p > '9') {
        return LineFit::NoRule;
    }
    const unsigned label = *p++ - '0';
    if (p == end || !isBlank(*p) || label > 4) {
        return LineFit::NoRule;
    }
    p = skipBlanks(p, end);
    if (!readHex64(p, end, reference.address) || !addressEnds(p, end)) {
        return LineFit::NoRule;
    }
    static constexpr Kind kinds[] = {kRead, kWrite, kFetch, kOtherKind};
    if (label == 4) {
        return LineFit::Flush;
    }
    reference.kind = kinds[label];
    reference.modify = false;
    return LineFit::Reference;
}

LineFit readLs(const unsigned char* p, const unsigned char* end, LineReference& reference) {
    if (p == end) {
        return LineFit::NoRule;
    }
    const unsigned char letter = *p++ | 0x20;
    if ((letter != 'l' && letter != 's') || p == end || !isBlank(*p)) {
        return LineFit::NoRule;
    }
    p = skipBlanks(p, end);
    if (!readHex64(p, end, reference.address) || !addressEnds(p, end)) {
        return LineFit::NoRule;
    }
    reference.kind = letter == 'l' ? kRead : kWrite;
    reference.modify = false;
    return LineFit::Reference;
}

LineFit readLackey(const unsigned char* p, const unsigned char* end, LineReference& reference) {
    if (p == end) {
        return LineFit::NoRule;
    }
    const unsigned char letter = *p++;
    Kind kind;
    switch (letter) {
    case 'I': kind = kFetch; break;
    case 'L': kind = kRead; break;
    case 'S': kind = kWrite; break;
    case 'M': kind = kRead; break;
    default: return LineFit::NoRule;
    }
    if (p == end || !isBlank(*p)) {
        return LineFit::NoRule;
    }
    p = skipBlanks(p, end);
    if (!readHex64(p, end, reference.address) || p == end || *p != ',') {
        return LineFit::NoRule;
    }
    ++p;
    if (!readDecimal(p, end) || skipBlanks(p, end) != end) {
        return LineFit::NoRule;
    }
    reference.kind = kind;
    reference.modify = letter == 'M';
    return LineFit::Reference;
}

// A record line of the dialog's format as people write it: a first field, spaces, a hex number
// (0x allowed), then the end of the line or a blank and more.
bool looksLikeTrcRecord(const unsigned char* p, const unsigned char* end) {
    const unsigned char* field = p;
    while (p < end && *p != ' ' && !isBlank(*p)) {
        ++p;
    }
    if (p == field || p == end || *p != ' ') {
        return false;
    }
    p = skipBlanks(p, end);
    std::uint64_t ignored = 0;
    return readHex64(p, end, ignored) && addressEnds(p, end);
}

struct Line {
    const unsigned char* begin;
    const unsigned char* end;
};

// The first lines of data, without their line ends; a last line without one only when data is
// short enough to be the whole input.
std::vector<Line> firstLines(const unsigned char* data, std::size_t size) {
    std::vector<Line> lines;
    const unsigned char* p = data;
    const unsigned char* end = data + size;
    while (p < end && static_cast<int>(lines.size()) < kRecognitionLines + 4) {
        const auto* lf = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const unsigned char* lineEnd = lf != nullptr ? lf : end;
        lines.push_back({p, lineEnd});
        p = lf != nullptr ? lf + 1 : end;
    }
    return lines;
}

struct Fit {
    int references = 0;
    int lines = 0;  // that are not comments
    int noRule = 0;
    int firstNoRule = -1;  // its index in the lines looked at
};

Fit fitOf(Format format, const std::vector<Line>& lines) {
    Fit fit;
    for (std::size_t i = format == Format::Trc ? 4 : 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        LineFit kind;
        if (format == Format::Trc) {
            kind = skipBlanks(line.begin, line.end) == line.end ? LineFit::Comment
                   : looksLikeTrcRecord(line.begin, line.end)   ? LineFit::Reference
                                                                : LineFit::NoRule;
        } else {
            LineReference ignored;
            kind = readLine(format, line.begin, line.end, ignored);
        }
        if (kind == LineFit::Comment) {
            continue;
        }
        ++fit.lines;
        if (kind == LineFit::Reference) {
            ++fit.references;
        } else if (kind == LineFit::NoRule) {
            if (fit.firstNoRule < 0) {
                fit.firstNoRule = static_cast<int>(i);
            }
            ++fit.noRule;
        }
    }
    return fit;
}

// Nearly all: at most one line in ten that fits no rule (a program's own output among
// valgrind's, a stray remark).
bool fits(const Fit& fit) { return fit.references > 0 && fit.noRule * 10 <= fit.lines; }

std::string quotedLine(const Line& line) {
    std::string text(reinterpret_cast<const char*>(line.begin), static_cast<std::size_t>(line.end - line.begin));
    if (text.size() > 60) {
        text = text.substr(0, 57) + "...";
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f) {
            c = '?';
        }
    }
    return "\"" + text + "\"";
}

}  // namespace

const char* formatName(Format format) {
    switch (format) {
    case Format::Trc: return "trc";
    case Format::Din: return "din";
    case Format::Lackey: return "lackey";
    default: return "ls";
    }
}

std::optional<Format> formatNamed(const std::string& name) {
    for (const Format format : {Format::Trc, Format::Din, Format::Lackey, Format::Ls}) {
        if (name == formatName(format)) {
            return format;
        }
    }
    return std::nullopt;
}

const char* formatDescription(Format format) {
    switch (format) {
    case Format::Trc: return "a text trace of the dialog's format (trc)";
    case Format::Din: return "a din trace";
    case Format::Lackey: return "valgrind lackey output";
    default: return "l/s address lines (ls)";
    }
}

LineFit readLine(Format format, const unsigned char* begin, const unsigned char* end, LineReference& reference) {
    const unsigned char* p = skipBlanks(begin, end);
    if (p == end || *p == '#' || (format == Format::Lackey && isValgrindMessage(p, end))) {
        return LineFit::Comment;
    }
    switch (format) {
    case Format::Din: return readDin(p, end, reference);
    case Format::Ls: return readLs(p, end, reference);
    case Format::Lackey: return readLackey(p, end, reference);
    default: return LineFit::NoRule;
    }
}

Recognition recogniseFormat(const unsigned char* data, std::size_t size) {
    const std::vector<Line> lines = firstLines(data, size);
    Recognition recognition;
    for (const Format format : {Format::Din, Format::Ls, Format::Lackey, Format::Trc}) {
        if (fits(fitOf(format, lines))) {
            recognition.format = format;
            return recognition;
        }
    }
    // Nothing but a header (or nothing at all): the dialog's format, which reads no record there.
    if (fitOf(Format::Trc, lines).lines == 0) {
        recognition.format = Format::Trc;
        return recognition;
    }
    recognition.message =
        "The first lines of the input fit none of the formats trc, din, lackey and ls (the first "
        "line reads " +
        quotedLine(lines[0]) + "); give the format with --from.";
    return recognition;
}

std::string checkFormat(Format format, const unsigned char* data, std::size_t size) {
    if (format == Format::Trc) {
        return {};  // every byte sequence has a reading in the dialog's format
    }
    const std::vector<Line> lines = firstLines(data, size);
    const Fit fit = fitOf(format, lines);
    // Named by the caller, a format is held to less: most of the first lines fit its rules.
    if (fit.lines == 0 || (fit.references > 0 && fit.noRule * 2 <= fit.lines)) {
        return {};
    }
    std::string message = "The input is not " + std::string(formatDescription(format)) + " as --from says";
    if (fit.firstNoRule >= 0) {
        message += ": line " + std::to_string(fit.firstNoRule + 1) + " reads " +
                   quotedLine(lines[static_cast<std::size_t>(fit.firstNoRule)]);
    }
    return message + ".";
}

}  // namespace trace
