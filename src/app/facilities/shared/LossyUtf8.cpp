#include "app/facilities/shared/LossyUtf8.h"

namespace vivo {

namespace {

struct Sequence {
    bool wellFormed = false;
    // The whole sequence when well formed; else the longest start that could
    // have begun one (at least one byte), which becomes a single U+FFFD.
    size_t length = 1;
};

Sequence sequenceAt(std::string_view bytes) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {true, 1};
    }
    size_t length = 0;
    // The range of the second byte; later ones are plain continuation bytes.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
    } else {
        return {false, 1};
    }
    for (size_t i = 1; i < length; ++i) {
        const bool fits = i < bytes.size() && byte(i) >= (i == 1 ? low : 0x80) &&
                          byte(i) <= (i == 1 ? high : 0xbf);
        if (!fits) {
            return {false, i};
        }
    }
    return {true, length};
}

} // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto sequence = sequenceAt(bytes);
        if (sequence.wellFormed) {
            text.append(bytes.substr(0, sequence.length));
        } else {
            text += "\xef\xbf\xbd";
        }
        bytes.remove_prefix(sequence.length);
    }
    return text;
}

} // namespace vivo
