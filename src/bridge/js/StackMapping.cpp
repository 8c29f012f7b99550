/*
 * Rewrites the engine's stack frames so that they point at original sources. A frame's text is
 * split into name and place, the script's URL selects a source map, and the place is replaced when
 * the map knows the position; otherwise the text stays as it was. mapStack does this line by line,
 * while describeFrame also rearranges a single frame for reading. Maps are kept as text until a
 * lookup first needs them, so lookups change the stored state.
 */
#include "bridge/js/StackMapping.h"

#include "platform/log/SystemLog.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace vivo::js {

namespace {

// The views point into the text given to parseFrame, so that string must outlive the frame.
struct Frame {
    std::string_view name; // empty for top-level and anonymous code
    std::string_view url;
    int line = 0;
    int column = 0;
    bool hasPosition = false;
    std::string_view place; // url with its position, as the engine wrote it
};

// The number must fill the whole text: "12" passes, while "12a" and an empty text fail.
bool readNumber(std::string_view text, int& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

Frame parseFrame(std::string_view text) {
    Frame frame;
    const auto at = text.find('@');
    frame.place = at == std::string_view::npos ? text : text.substr(at + 1);
    if (at != std::string_view::npos) {
        frame.name = text.substr(0, at);
    }
    if (frame.name == "global code" || frame.name == "module code") {
        frame.name = {};
    }
    frame.url = frame.place;
    // Colons are sought from the end because the URL may contain its own.
    const auto columnColon = frame.place.rfind(':');
    // A colon at 0 leaves no room for a line number, and columnColon - 1 below would wrap around.
    if (columnColon == std::string_view::npos || columnColon == 0) {
        return frame;
    }
    const auto lineColon = frame.place.rfind(':', columnColon - 1);
    if (lineColon == std::string_view::npos ||
        !readNumber(frame.place.substr(lineColon + 1, columnColon - lineColon - 1), frame.line) ||
        !readNumber(frame.place.substr(columnColon + 1), frame.column)) {
        return frame;
    }
    frame.url = frame.place.substr(0, lineColon);
    frame.hasPosition = true;
    return frame;
}

std::string placeText(const SourcePosition& position) {
    return position.source + ":" + std::to_string(position.line) + ":" +
           std::to_string(position.column);
}

} // namespace

void StackMapping::addSourceMap(const std::string& scriptUrl, std::string mapText) {
    // Adding a map for a known URL replaces the old entry, decoded or not, and the new text is
    // decoded on its next use.
    scripts_[scriptUrl] = Script{std::move(mapText), std::nullopt, false};
}

std::optional<SourcePosition> StackMapping::originalPosition(const std::string& scriptUrl, int line,
                                                             int column) {
    const auto found = scripts_.find(scriptUrl);
    if (found == scripts_.end()) {
        return std::nullopt;
    }
    Script& script = found->second;
    if (!script.decoded) {
        // Set before parsing, so a map that fails is neither tried nor logged again. The text is
        // dropped either way, as it has served its purpose.
        script.decoded = true;
        std::string error;
        script.map = SourceMap::parse(script.mapText, &error);
        script.mapText.clear();
        if (!script.map) {
            // The script still runs; its stacks keep the bundle's positions.
            systemLog("[Script] source map of " + scriptUrl + " not used: " + error);
        }
    }
    return script.map ? script.map->originalPosition(line, column) : std::nullopt;
}

std::string StackMapping::mapFrame(const std::string& text) {
    const Frame frame = parseFrame(text);
    if (!frame.hasPosition) {
        return text;
    }
    const auto position = originalPosition(std::string(frame.url), frame.line, frame.column);
    if (!position) {
        return text;
    }
    return text.substr(0, text.size() - frame.place.size()) + placeText(*position);
}

std::string StackMapping::mapStack(const std::string& stack) {
    std::istringstream lines(stack);
    std::string mapped;
    bool first = true;
    for (std::string line; std::getline(lines, line);) {
        // getline strips the newlines, so they are put back between lines and none follows the
        // last.
        mapped += (first ? "" : "\n") + mapFrame(line);
        first = false;
    }
    return mapped;
}

std::string StackMapping::describeFrame(const std::string& text) {
    const std::string mapped = mapFrame(text);
    // Parses again after mapping, since the mapped text has the same shape. `mapped` is a named
    // string because the frame's views point into it.
    const Frame frame = parseFrame(mapped);
    if (frame.name.empty()) {
        return std::string(frame.place);
    }
    return std::string(frame.name) + " (" + std::string(frame.place) + ")";
}

} // namespace vivo::js
