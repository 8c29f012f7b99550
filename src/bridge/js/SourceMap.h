#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vivo::js {

// A place in a source file; line and column count from 1.
struct SourcePosition {
    std::string source;
    int line = 0;
    int column = 0;

    bool operator==(const SourcePosition&) const = default;
};

// A version 3 source map, as bundlers write them: where each position of the
// generated script came from.
class SourceMap {
  public:
    // None, with the reason in `error` when given, for text that is not such a
    // map or whose mappings do not decode or name sources it does not list.
    static std::optional<SourceMap> parse(const std::string& text, std::string* error = nullptr);

    // The source position of the generated script's `line` and `column`
    // (from 1): that of the last mapped segment at or before it on its line.
    // None where the line has no such segment or it maps to no source.
    std::optional<SourcePosition> originalPosition(int line, int column) const;

  private:
    struct Segment {
        int32_t generatedColumn;
        int32_t source; // -1: maps to no source
        int32_t line;
        int32_t column;
    };

    // The [begin, end) of line `line`'s segments (from 0).
    std::pair<size_t, size_t> lineSegments(size_t line) const;

    std::vector<std::string> sources_;
    // All lines' segments in one array; line n's start at lineStarts_[n].
    std::vector<Segment> segments_;
    std::vector<size_t> lineStarts_;
};

} // namespace vivo::js
