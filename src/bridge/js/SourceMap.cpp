/*
 * Decodes a version 3 source map into one flat array of segments and looks up generated positions
 * in it. parse checks the JSON, reads the base64 deltas into absolute values, records where each
 * generated line begins in the array and sorts each line by column. originalPosition then needs
 * only a binary search within one line. Positions are stored from 0 and converted from and to
 * 1-based numbers at lookup. Since parse rejects a map with any negative or unlisted source index,
 * lookups can index the source list without checking its upper bound.
 */
#include "bridge/js/SourceMap.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace vivo::js {

namespace {

// Builds the reverse of the alphabet at compile time: the character's code is the index and its
// digit the value, so 'A' gives 0 and 'g' gives 32. Every other character keeps -1.
constexpr std::array<int8_t, 128> base64Digits() {
    std::array<int8_t, 128> digits{};
    digits.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t value = 0; value < alphabet.size(); ++value) {
        digits[static_cast<unsigned char>(alphabet[value])] = static_cast<int8_t>(value);
    }
    return digits;
}

constexpr auto kBase64Digits = base64Digits();
// The bit of a digit that says another digit follows; the five bits below it carry the value.
constexpr int kContinuation = 32;

// One base64 VLQ value from `at`; false for a bad digit, a value cut short or
// one past 32 bits.
bool readVlq(std::string_view text, size_t& at, int64_t& value) {
    uint64_t magnitude = 0;
    int shift = 0;
    while (true) {
        if (at >= text.size()) {
            return false;
        }
        const auto letter = static_cast<unsigned char>(text[at++]);
        const int digit = letter < kBase64Digits.size() ? kBase64Digits[letter] : -1;
        // Seven digits, at shifts 0 to 30, are enough for 32 bits. An eighth is refused before its
        // shift is used, which bounds the loop and keeps the shift within the 64-bit type.
        if (digit < 0 || shift > 30) {
            return false;
        }
        // The lowest five bits come first. For "gB" the digits are 32 and 1: the first adds 0 and
        // asks for more, the second adds 1 << 5, giving 32.
        magnitude |= static_cast<uint64_t>(digit & (kContinuation - 1)) << shift;
        shift += 5;
        if ((digit & kContinuation) == 0) {
            break;
        }
    }
    // Seven digits hold up to 35 bits, so the top three still have to be checked.
    if (magnitude >> 32 != 0) {
        return false;
    }
    // The lowest bit is the sign and the rest the size: 32 becomes 16, and "D", which is 3,
    // becomes -1.
    const auto half = static_cast<int64_t>(magnitude >> 1);
    value = (magnitude & 1) != 0 ? -half : half;
    return true;
}

// A running field plus a delta, kept within the non-negative 32-bit range.
bool advance(int32_t& field, int64_t delta) {
    // The sum is made in 64 bits so that it cannot overflow before the range check. On failure the
    // field keeps its old value.
    const int64_t next = int64_t{field} + delta;
    if (next < 0 || next > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    field = static_cast<int32_t>(next);
    return true;
}

bool failMapping(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

} // namespace

std::optional<SourceMap> SourceMap::parse(const std::string& text, std::string* error) {
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        failMapping(error, "not JSON");
        return std::nullopt;
    }
    const auto version = json.find("version");
    const auto sources = json.find("sources");
    const auto mappings = json.find("mappings");
    if (version == json.end() || *version != 3 || sources == json.end() || !sources->is_array() ||
        mappings == json.end() || !mappings->is_string()) {
        failMapping(error, "not a version 3 source map");
        return std::nullopt;
    }
    SourceMap map;
    std::string root;
    if (const auto sourceRoot = json.find("sourceRoot");
        sourceRoot != json.end() && sourceRoot->is_string() && !sourceRoot->empty()) {
        root = sourceRoot->get<std::string>();
        // Joins root and source with exactly one added slash when needed: "src" and "a.js" give
        // "src/a.js".
        if (root.back() != '/') {
            root += '/';
        }
    }
    for (const auto& source : *sources) {
        // An entry that is not a string still takes its place under an empty name, because
        // segments refer to sources by index.
        map.sources_.push_back(source.is_string() ? root + source.get<std::string>() : "");
    }

    const std::string_view encoded = mappings->get_ref<const std::string&>();
    const auto sourceCount = static_cast<int64_t>(map.sources_.size());
    // Each field in the text is a delta from the previous segment's. The generated column starts
    // again at every line, but source, line and column run on across the whole map.
    Segment running{0, 0, 0, 0};
    map.lineStarts_.push_back(0);
    size_t at = 0;
    while (at < encoded.size()) {
        if (encoded[at] == ';') {
            // Every ';' opens a line, even an empty one. "AAAA;;AACA" gives two segments and line
            // starts 0, 1, 1: the middle line is the empty range from 1 to 1, and the last
            // segment's source line is 0 + 1.
            map.lineStarts_.push_back(map.segments_.size());
            running.generatedColumn = 0;
            ++at;
            continue;
        }
        if (encoded[at] == ',') {
            ++at;
            continue;
        }
        std::array<int64_t, 5> fields{};
        size_t count = 0;
        while (at < encoded.size() && encoded[at] != ',' && encoded[at] != ';') {
            // The count is tested first, so a sixth field is refused before it could be written
            // past the array.
            if (count == fields.size() || !readVlq(encoded, at, fields[count++])) {
                failMapping(error, "bad mappings at offset " + std::to_string(at));
                return std::nullopt;
            }
        }
        // One field gives only a generated column, four add the source place and five also a name
        // index. The name is decoded to get past it but not kept.
        if (count != 1 && count != 4 && count != 5) {
            failMapping(error, "a segment of " + std::to_string(count) + " fields");
            return std::nullopt;
        }
        Segment segment{};
        bool valid = advance(running.generatedColumn, fields[0]);
        segment.generatedColumn = running.generatedColumn;
        // A one-field segment keeps -1. It still matters to lookups, since it ends the reach of
        // the mapped segment before it.
        segment.source = -1;
        if (count >= 4) {
            valid = valid && advance(running.source, fields[1]) &&
                    advance(running.line, fields[2]) && advance(running.column, fields[3]) &&
                    running.source < sourceCount;
            segment.source = running.source;
            segment.line = running.line;
            segment.column = running.column;
        }
        if (!valid) {
            failMapping(error, "a segment out of range at offset " + std::to_string(at));
            return std::nullopt;
        }
        map.segments_.push_back(segment);
    }
    // Bundlers write segments in column order; lookups rely on it.
    for (size_t line = 0; line < map.lineStarts_.size(); ++line) {
        const auto [begin, end] = map.lineSegments(line);
        // The sort is stable, so segments at the same column stay in written order and a lookup
        // picks the last of them.
        std::stable_sort(map.segments_.begin() + static_cast<std::ptrdiff_t>(begin),
                         map.segments_.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Segment& a, const Segment& b) {
                             return a.generatedColumn < b.generatedColumn;
                         });
    }
    return map;
}

// The last line has no following start, so it ends with the array. `line` must be below the number
// of line starts; nothing checks it here.
std::pair<size_t, size_t> SourceMap::lineSegments(size_t line) const {
    return {lineStarts_[line],
            line + 1 < lineStarts_.size() ? lineStarts_[line + 1] : segments_.size()};
}

std::optional<SourcePosition> SourceMap::originalPosition(int line, int column) const {
    if (line < 1 || column < 1 || static_cast<size_t>(line) > lineStarts_.size()) {
        return std::nullopt;
    }
    const auto [begin, end] = lineSegments(static_cast<size_t>(line) - 1);
    const auto first = segments_.begin() + static_cast<std::ptrdiff_t>(begin);
    // Finds the first segment past the column; the one before it covers the position. With
    // segments at columns 0 and 10, column 8 is searched as 7 and gets the segment at 0, while
    // column 11 is searched as 10 and gets the one at 10.
    const auto after =
        std::upper_bound(first, segments_.begin() + static_cast<std::ptrdiff_t>(end), column - 1,
                         [](int generatedColumn, const Segment& segment) {
                             return generatedColumn < segment.generatedColumn;
                         });
    if (after == first) {
        return std::nullopt;
    }
    const Segment& segment = *(after - 1);
    if (segment.source < 0) {
        return std::nullopt;
    }
    // The answer is where the segment starts; the distance from there to the asked column is not
    // added.
    return SourcePosition{sources_[static_cast<size_t>(segment.source)], segment.line + 1,
                          segment.column + 1};
}

} // namespace vivo::js
