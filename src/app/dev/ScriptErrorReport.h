#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vivo {

// A place in the app's source folder, lines and columns from 1.
struct SourcePlace {
    std::string file; // relative to the source folder
    int line = 0;
    int column = 0;
};

// An error as the author is shown it under --dev: what failed, where in the
// source, the source around that place, and the stack.
struct ScriptErrorReport {
    std::string title;
    std::optional<SourcePlace> place;
    std::vector<std::string> codeFrame; // see codeFrameAt
    std::vector<std::string> stack;     // "at name (file:line:column)"

    // A script's uncaught error or rejection as its runtime reported it: the
    // message, then one "    at ..." line per frame. The place is the first
    // frame in the app's own files.
    static ScriptErrorReport fromScriptFailure(const std::string& report,
                                               const std::string& sourceFolder);
    static ScriptErrorReport fromBuildError(const std::string& text,
                                            const std::optional<SourcePlace>& place,
                                            const std::string& sourceFolder);

    // Every line, as the terminal prints it.
    std::string text() const;
};

// Up to `around` lines either side of `place`, numbered, the line itself
// marked with ">" and followed by a caret under the column. Empty when the
// file cannot be read or is shorter.
std::vector<std::string> codeFrameAt(const std::string& sourceFolder, const SourcePlace& place,
                                     int around = 2);

// "file:line:column" at the end of a stack frame, with or without a name in
// front of it in parentheses.
std::optional<SourcePlace> placeOfFrame(const std::string& frame);

} // namespace vivo
