// RPG_RT.ini inspection against the pattern it stands for: PCRE2 runs
// "(?mi)^\s*RTP\s*=\s*(.+?)\s*$" (any newline, UTF, Unicode classes) and trims
// the group of \s; both must name the same entry. Inputs on which PCRE2 gives
// up at its match limit are checked for not crashing only.
#include "platform/fs/TextFile.h"
#include "runtime/RtpEntry.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Longer inputs only run the scanner: backtracking makes the model too slow.
constexpr size_t kLongestCompared = 2048;

class Pattern {
  public:
    explicit Pattern(const char* source) {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_UCP, &error, &offset, context);
        pcre2_compile_context_free(context);
        if (!code_) {
            std::abort();
        }
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }

    // The first group of the first match; none without a match; a limit
    // reached sets `gaveUp`.
    std::optional<std::string> firstGroup(std::string_view text, bool& gaveUp) const {
        const int result = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                       text.size(), 0, 0, data_, nullptr);
        if (result == PCRE2_ERROR_NOMATCH) {
            return std::nullopt;
        }
        if (result < 0) {
            gaveUp = true;
            return std::nullopt;
        }
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data_);
        return std::string(text.substr(offsets[2], offsets[3] - offsets[2]));
    }

  private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

// What the reader hands over is always UTF-8; bytes that are not become
// characters of the same number, so every input is compared.
std::string asUtf8(std::string_view bytes) {
    if (vivo::fs::isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            text += byte;
        } else {
            text += static_cast<char>(0xC0 | (value >> 6));
            text += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = asUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string entry = vivo::rtpEntryOf(text);
    if (text.size() > kLongestCompared) {
        return 0;
    }
    static const Pattern rtpLine(R"((?mi)^\s*RTP\s*=\s*(.+?)\s*$)");
    static const Pattern trimmed(R"((?s)^\s*(.*?)\s*$)");
    bool gaveUp = false;
    std::string expected;
    if (const std::optional<std::string> group = rtpLine.firstGroup(text, gaveUp)) {
        expected = trimmed.firstGroup(*group, gaveUp).value_or(std::string());
    }
    if (!gaveUp && entry != expected) {
        std::fprintf(stderr, "entry \"%s\", pattern gives \"%s\"\n", entry.c_str(),
                     expected.c_str());
        std::abort();
    }
    return 0;
}
