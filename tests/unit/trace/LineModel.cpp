// Each line matched against its format's expression, after the text-mode rules.
#include "LineModel.h"

#include <zlib.h>
#include <regex>
#include <stdexcept>

namespace tracetest {

namespace {

// Works out with regular expressions what a din, lackey or ls trace should yield, and compresses
// test input with zlib. modelLines passes the raw bytes through textMode, splits the result at LF,
// tries the comment rules on each line and then the format's own expression. A matching record
// must also pass fits64 before its references are sorted by the wanted kinds. gzipped stands apart
// from that path and shares no state with it.
std::string textMode(const std::string& raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1a') {
            break;
        }
        // Only a CR directly before LF goes; the LF itself is added on the next turn. CR CR LF
        // therefore becomes CR LF.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        text += raw[i];
    }
    return text;
}

bool fits64(const std::string& digits) {
    // Leading zeros carry no value, so 18 digits starting with 00 still fit, while 17 digits
    // starting with 1 do not. This check keeps std::stoull in modelLines from throwing on an
    // overlong address.
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos || digits.size() - first <= 16;
}

}  // namespace

LineModelResult modelLines(trace::Format format, const std::string& raw, trace::KindSet kinds) {
    static const std::string blank = "[ \\t\\r\\v\\f]";
    static const std::string any = "[\\s\\S]*";  // "." would not take a CR
    static const std::regex comment("^" + blank + "*(#" + any + ")?$");
    static const std::regex valgrind("^" + blank + "*(==[0-9]+==|--[0-9]+--)" + any + "$");
    static const std::regex din("^" + blank + "*([0-4])" + blank + "+(?:0[xX])?([0-9a-fA-F]+)(" + blank + any + ")?$");
    static const std::regex ls("^" + blank + "*([lLsS])" + blank + "+(?:0[xX])?([0-9a-fA-F]+)(" + blank + any + ")?$");
    static const std::regex lackey("^" + blank + "*([ILSM])" + blank + "+(?:0[xX])?([0-9a-fA-F]+),[0-9]+" + blank +
                                   "*$");
    LineModelResult result;
    const std::string text = textMode(raw);
    std::size_t start = 0;
    std::int64_t number = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        const std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        // A last line without LF moves start to the end of the text, and a final LF opens no extra
        // empty line.
        start = lf == std::string::npos ? text.size() : lf + 1;
        // Comments and blank lines are counted too, so firstSkippedLine is a position in the whole
        // text, starting at 1.
        ++number;
        if (std::regex_match(line, comment) || (format == trace::Format::Lackey && std::regex_match(line, valgrind))) {
            continue;
        }
        std::smatch m;
        const std::regex& rule = format == trace::Format::Din ? din : format == trace::Format::Ls ? ls : lackey;
        if (!std::regex_match(line, m, rule) || !fits64(m[2].str())) {
            ++result.skipped;
            if (result.firstSkippedLine == 0) {
                result.firstSkippedLine = number;
            }
            continue;
        }
        const std::uint64_t address = std::stoull(m[2].str(), nullptr, 16);
        const char label = m[1].str()[0];
        std::vector<trace::Kind> refs;
        switch (label) {
        case '0':
        case 'l':
        case 'L': refs = {trace::kRead}; break;
        case '1':
        case 's':
        case 'S': refs = {trace::kWrite}; break;
        case '2':
        case 'I': refs = {trace::kFetch}; break;
        case '3': refs = {trace::kOtherKind}; break;
        case 'M': refs = {trace::kRead, trace::kWrite}; break;
        default: break;  // din's 4: a flush
        }
        for (const trace::Kind kind : refs) {
            // With only kRead wanted, a lackey M adds one address and one to leftOut. A flush has
            // no refs and changes neither.
            if ((kinds & kind) != 0) {
                result.addresses.push_back(address);
            } else {
                ++result.leftOut;
            }
        }
    }
    return result;
}

std::string gzipped(const std::string& raw, int members) {
    std::string out;
    // The added 1 keeps the piece count from exceeding members: 10 bytes in 3 members gives pieces
    // of 4, 4 and 2. Very short input can give fewer members than asked.
    const std::size_t step = members > 1 ? raw.size() / static_cast<std::size_t>(members) + 1 : raw.size() + 1;
    for (std::size_t at = 0; at < raw.size() || (at == 0 && raw.empty()); at += step) {
        const std::string piece = raw.substr(at, step);
        z_stream z{};
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own.
        if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2");
        }
        std::string buffer(deflateBound(&z, piece.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        deflate(&z, Z_FINISH);
        // Cuts off the unused tail, which would otherwise put zero bytes between the members.
        buffer.resize(z.total_out);
        deflateEnd(&z);
        out += buffer;
        if (raw.empty()) {
            break;
        }
    }
    return out;
}

}  // namespace tracetest
