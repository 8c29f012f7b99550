/*
 * Turns the script layer's loosely typed options value into a plain struct, falling back to
 * defaults instead of failing. readInitOptions() takes the paths through textOrEmpty() and the
 * flag through readsAsTrue(), which passes texts on to textReadsAsTrue(). Nothing is kept between
 * calls.
 */
#include "host/VivoZizEzererevInitOptions.h"

namespace vivo {

namespace {

std::string textOrEmpty(const Value& options, const char* key) {
    const auto found = options.find(key);
    if (found == options.end() || !found->is_string()) {
        return {};
    }
    return found->get<std::string>();
}

// The white space skipped before the text is read, in UTF-8: tab and the
// Unicode space separators.
constexpr std::string_view kLeadingSpaces[] = {
    "\t",     " ",      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};

// The length of the white space character at `at`; 0 when there is none.
size_t leadingSpaceAt(std::string_view text, size_t at) {
    for (const auto space : kLeadingSpaces) {
        if (text.substr(at).starts_with(space)) {
            return space.size();
        }
    }
    return 0;
}

} // namespace

bool textReadsAsTrue(std::string_view text) {
    size_t at = 0;
    // Each pass moves past one whole UTF-8 character, so `at` never exceeds the text's size and
    // substr() cannot throw; the 0 given at the end of the text stops the loop.
    while (const size_t space = leadingSpaceAt(text, at)) {
        at += space;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    while (at < text.size() && text[at] == '0') {
        ++at;
    }
    // Texts such as "", "-" or "000" are used up here, and text[at] below needs a character left.
    if (at == text.size()) {
        return false;
    }
    // "+007" is judged by its '7' and is true; "0x1" is judged by 'x' and is false.
    const char first = text[at];
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' ||
           (first >= '1' && first <= '9');
}

bool readsAsTrue(const Value& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        return textReadsAsTrue(value.get_ref<const std::string&>());
    }
    return false;
}

VivoZizEzererevInitOptions readInitOptions(const Value& options) {
    VivoZizEzererevInitOptions read;
    if (!options.is_object()) {
        return read;
    }
    read.gamePath = textOrEmpty(options, "gamePath");
    read.savePath = textOrEmpty(options, "savePath");
    read.corePath = textOrEmpty(options, "corePath");
    if (const auto debugMode = options.find("debugMode"); debugMode != options.end()) {
        read.debugMode = readsAsTrue(*debugMode);
    }
    return read;
}

} // namespace vivo
