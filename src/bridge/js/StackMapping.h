#pragma once

#include "bridge/js/SourceMap.h"

#include <map>
#include <optional>
#include <string>

namespace vivo::js {

// The source maps of the scripts a runtime ran, by script URL: turns the
// engine's stack frames ("name@url:line:column") and error places into the
// author's files, lines and columns. A map is decoded the first time an
// error needs it.
class StackMapping {
  public:
    void addSourceMap(const std::string& scriptUrl, std::string mapText);

    std::optional<SourcePosition> originalPosition(const std::string& scriptUrl, int line,
                                                   int column);

    // `stack` with every frame of a mapped script at its source position;
    // other frames and lines as they were.
    std::string mapStack(const std::string& stack);

    // One frame as "name (place)", or "place" for top-level code, with the
    // place mapped.
    std::string describeFrame(const std::string& frame);

  private:
    struct Script {
        std::string mapText;
        std::optional<SourceMap> map;
        bool decoded = false;
    };

    std::string mapFrame(const std::string& frame);

    std::map<std::string, Script, std::less<>> scripts_;
};

} // namespace vivo::js
