/*
 * Compiles a PCRE2 pattern once in the constructor and reuses it for searches. matches and
 * firstGroup both go through Compiled::match, each with a MatchData of its own, so no result
 * carries over from one call to the next. A bad pattern or group number throws, while a search
 * that PCRE2 gives up on is logged and counts as no match.
 */
#include "platform/regex/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/log/SystemLog.h"

#include <stdexcept>

namespace vivo {

namespace {

// PCRE2 returns the length without the closing zero, or a negative number when it does not know
// the code or the text does not fit; the bare number then has to do.
std::string errorMessage(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) {
        return "PCRE2 error " + std::to_string(code);
    }
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

// Owns one PCRE2 result block, sized from the pattern so that every capture group has a slot.
// Copying is deleted because two owners would free the same block.
struct MatchData {
    explicit MatchData(const pcre2_code* code)
        : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;

    pcre2_match_data* data;
};

} // namespace

struct Regex::Compiled {
    pcre2_code* code = nullptr;
    uint32_t captureCount = 0;

    // Freeing null does nothing, so this also holds when the Regex constructor throws before a
    // pattern was compiled.
    ~Compiled() { pcre2_code_free(code); }

    // Answers whether the text matched; the match data keeps the groups. A
    // match PCRE2 cannot finish (a limit, memory) counts as none: the text
    // comes from files and cores, and must never end the caller.
    bool match(std::string_view text, MatchData& match) const {
        if (!match.data) {
            systemLog("[VivoZizEzererev][iOS] regex match failed: no memory for match data");
            return false;
        }
        // An empty view may carry no address, which PCRE2 refuses.
        const char* subject = text.data() ? text.data() : "";
        const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0,
                                       0, match.data, nullptr);
        if (result == PCRE2_ERROR_NOMATCH) {
            return false;
        }
        if (result < 0) {
            systemLog("[VivoZizEzererev][iOS] regex match failed: " + errorMessage(result));
            return false;
        }
        return true;
    }
};

Regex::Regex(std::string_view pattern) : compiled_(std::make_unique<Compiled>()) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!context) {
        throw std::bad_alloc();
    }
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                    PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &errorCode,
                                    &errorOffset, context);
    // Freed before the result is tested, so the throwing path releases it too.
    pcre2_compile_context_free(context);
    if (!compiled_->code) {
        throw std::invalid_argument(errorMessage(errorCode) + " at offset " +
                                    std::to_string(errorOffset));
    }
    pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &compiled_->captureCount);
}

Regex::~Regex() = default;

bool Regex::matches(std::string_view text) const {
    MatchData match(compiled_->code);
    return compiled_->match(text, match);
}

std::optional<std::string> Regex::firstGroup(std::string_view text, int group) const {
    if (group < 0 || static_cast<uint32_t>(group) > compiled_->captureCount) {
        throw std::out_of_range("no capture group " + std::to_string(group));
    }
    MatchData match(compiled_->code);
    if (!compiled_->match(text, match)) {
        return std::nullopt;
    }
    // Offsets come in pairs of start and end, pair 0 being the whole match. For (\d+) on "v12",
    // group 1 reads entries 2 and 3, which hold 1 and 3, and gives "12".
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match.data);
    const PCRE2_SIZE start = offsets[2 * group];
    const PCRE2_SIZE end = offsets[2 * group + 1];
    // (a)|(b) on "b" leaves group 1 unset. An end before the start would make the unsigned
    // subtraction wrap round to a huge length.
    if (start == PCRE2_UNSET || end < start) {
        return std::string();
    }
    return std::string(text.substr(start, end - start));
}

} // namespace vivo
