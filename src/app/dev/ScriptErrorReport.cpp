/*
 * Builds the error report shown to the author, either from a script runtime's text or from a build
 * error. For a script failure the text is split into title and stack, placeOfFrame reads each
 * frame until one lies in the author's files, and codeFrameAt then quotes the source around it. A
 * build error brings its place along and has no stack. text() lays the parts out for the terminal.
 */
#include "app/dev/ScriptErrorReport.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace vivo {

namespace {

constexpr const char* kFramePrefix = "    at ";

// The whole text must be a positive int: "12" gives 12, while "", "0", "12a" and a value too large
// for int give nothing.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// Frames of the host's own scripts and of the unmapped bundle are not the
// author's places.
bool inAuthorsFiles(const SourcePlace& place) {
    return place.file.rfind("vivo-", 0) != 0 && place.file.find("://") == std::string::npos &&
           !place.file.empty();
}

} // namespace

std::optional<SourcePlace> placeOfFrame(const std::string& frame) {
    std::string_view place = frame;
    // In a frame of spaces alone the search returns npos, which min() turns into the full length,
    // leaving an empty view.
    place.remove_prefix(std::min(place.find_first_not_of(' '), place.size()));
    if (place.rfind("at ", 0) == 0) {
        place.remove_prefix(3);
    }
    if (!place.empty() && place.back() == ')') {
        const auto open = place.rfind('(');
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        place = place.substr(open + 1, place.size() - open - 2);
    }
    // Searching from the end keeps colons in the file name: "a:b.js:3:5" gives the file "a:b.js".
    const auto columnAt = place.rfind(':');
    if (columnAt == std::string_view::npos) {
        return std::nullopt;
    }
    const auto lineAt = place.rfind(':', columnAt - 1);
    // With the colon at index 0, columnAt - 1 wraps round to npos and the search above finds that
    // same colon again, hence the extra test.
    if (lineAt == std::string_view::npos || columnAt == 0) {
        return std::nullopt;
    }
    const auto line = number(place.substr(lineAt + 1, columnAt - lineAt - 1));
    const auto column = number(place.substr(columnAt + 1));
    if (!line || !column) {
        return std::nullopt;
    }
    return SourcePlace{std::string(place.substr(0, lineAt)), *line, *column};
}

std::vector<std::string> codeFrameAt(const std::string& sourceFolder, const SourcePlace& place,
                                     int around) {
    std::ifstream file(sourceFolder + "/" + place.file);
    std::vector<std::string> lines;
    std::string line;
    for (int number = 1; number <= place.line + around && std::getline(file, line); ++number) {
        if (number >= place.line - around) {
            lines.push_back(line);
        }
    }
    const int first = std::max(1, place.line - around);
    if (static_cast<int>(lines.size()) <= place.line - first) {
        return {};
    }
    // The last number is the widest, so the others are padded to it: in 8 to 12 the width is 2 and
    // 8 becomes " 8".
    const int width = static_cast<int>(std::to_string(first + lines.size() - 1).size());
    std::vector<std::string> frame;
    for (size_t index = 0; index < lines.size(); ++index) {
        const int number = first + static_cast<int>(index);
        std::string numberText = std::to_string(number);
        numberText.insert(0, static_cast<size_t>(width) - numberText.size(), ' ');
        const bool marked = number == place.line;
        frame.push_back((marked ? "> " : "  ") + numberText + " | " + lines[index]);
        if (marked) {
            // Columns count from 1, so column 7 puts six spaces before the caret; the blank number
            // field keeps it in line with the code above.
            frame.push_back("  " + std::string(static_cast<size_t>(width), ' ') + " | " +
                            std::string(static_cast<size_t>(place.column - 1), ' ') + "^");
        }
    }
    return frame;
}

// Lines before the first frame form the title, newlines kept. Once a frame has been seen, a line
// that is not a frame is dropped.
ScriptErrorReport ScriptErrorReport::fromScriptFailure(const std::string& report,
                                                       const std::string& sourceFolder) {
    ScriptErrorReport made;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(kFramePrefix, 0) == 0) {
            // Drops the four leading spaces, which text() puts back when printing.
            made.stack.push_back(line.substr(4));
            // The first frame that passes stays the place; frames of the host's scripts above it
            // are still kept in the stack.
            if (!made.place) {
                const auto place = placeOfFrame(line);
                if (place && inAuthorsFiles(*place)) {
                    made.place = place;
                }
            }
        } else if (made.stack.empty()) {
            made.title += (made.title.empty() ? "" : "\n") + line;
        }
    }
    if (made.place) {
        made.codeFrame = codeFrameAt(sourceFolder, *made.place);
    }
    return made;
}

ScriptErrorReport ScriptErrorReport::fromBuildError(const std::string& text,
                                                    const std::optional<SourcePlace>& place,
                                                    const std::string& sourceFolder) {
    ScriptErrorReport made;
    made.title = "SyntaxError: " + text;
    made.place = place;
    if (place) {
        made.codeFrame = codeFrameAt(sourceFolder, *place);
    }
    return made;
}

std::string ScriptErrorReport::text() const {
    std::string all = title + '\n';
    if (place) {
        all += "  " + place->file + ":" + std::to_string(place->line) + ":" +
               std::to_string(place->column) + '\n';
    }
    for (const auto& line : codeFrame) {
        all += line + '\n';
    }
    for (const auto& frame : stack) {
        all += "    " + frame + '\n';
    }
    return all;
}

} // namespace vivo
