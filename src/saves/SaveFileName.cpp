/*
 * Recognises save files by name alone and tells whether a folder holds one. The folder check runs
 * the name test on each listed entry until one passes.
 */
#include "saves/SaveFileName.h"

#include "platform/fs/FolderListing.h"
#include "platform/fs/Paths.h"

#include <algorithm>
#include <string_view>

namespace vivo {

namespace {

// ASCII only: no other script's digits, no letter that merely folds to one.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerCase) {
    // With both ends given, std::equal also fails on unequal lengths. Only `text` is folded, so
    // `lowerCase` must already be lower case.
    return std::equal(text.begin(), text.end(), lowerCase.begin(), lowerCase.end(),
                      [](char actual, char expected) {
                          const char lower = actual >= 'A' && actual <= 'Z'
                                                 ? static_cast<char>(actual - 'A' + 'a')
                                                 : actual;
                          return lower == expected;
                      });
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool isSaveFileName(std::string_view whole) {
    constexpr std::string_view prefix = "save";
    constexpr std::string_view suffix = ".lsd";
    // Demands at least one digit and keeps the subtraction below from wrapping: "Save.lsd" has 8
    // characters, not more than 4 + 4.
    if (whole.size() <= prefix.size() + suffix.size()) {
        return false;
    }
    // "Save01.lsd" has 10 characters, so this takes 10 - 4 - 4 = 2 from index 4: "01".
    const std::string_view digits =
        whole.substr(prefix.size(), whole.size() - prefix.size() - suffix.size());
    return equalsIgnoringAsciiCase(whole.substr(0, prefix.size()), prefix) &&
           std::all_of(digits.begin(), digits.end(), isAsciiDigit) &&
           equalsIgnoringAsciiCase(whole.substr(whole.size() - suffix.size()), suffix);
}

bool folderHasSaveFiles(const std::string& path) {
    if (path.empty() || !fs::isDirectory(path)) {
        return false;
    }
    const auto names = fs::folderEntryNames(path);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return isSaveFileName(name); });
}

} // namespace vivo
