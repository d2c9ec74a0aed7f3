// The tokens and labels of the option values, in one place for parser and reports.
#include "simulator/run/Options.h"

namespace sim {

// Maps option enums to fixed strings. The switches have no default case, and a value outside its
// enum falls through to the empty string rather than null. The results are string literals, so
// callers can keep the pointers and must not free them.
const char* formatToken(Format f) {
    switch (f) {
    case Format::Basic: return "basic";
    case Format::Csv: return "csv";
    case Format::Json: return "json";
    case Format::Html: return "html";
    }
    return "";
}

// There is no fallback here: whatever is not Lru comes out as "opt".
const char* policyToken(Policy p) { return p == Policy::Lru ? "lru" : "opt"; }

const char* modeToken(Mode m) {
    switch (m) {
    case Mode::DirectMapped: return "dm";
    case Mode::SetAssociative: return "sa";
    case Mode::FullyAssociative: return "fa";
    }
    return "";
}

const char* contentsToken(Contents c) {
    switch (c) {
    case Contents::Instruction: return "i";
    case Contents::Data: return "d";
    case Contents::Unified: return "u";
    }
    return "";
}

const char* contentsLabel(Contents c) {
    switch (c) {
    case Contents::Instruction: return "instruction";
    case Contents::Data: return "data";
    case Contents::Unified: return "unified";
    }
    return "";
}

}  // namespace sim
