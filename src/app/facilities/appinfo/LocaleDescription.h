#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vivo {

// What the process's locale settings say, as the script layer's locale
// information wants it.
struct LocaleDescription {
    std::vector<std::string> locales; // language tags, preferred first
    std::string languageCode;
    std::optional<std::string> regionCode;
    std::string timezone; // IANA name
    bool uses24HourClock = true;
    std::string decimalSeparator = ".";
    std::string digitGroupingSeparator;
};

// The settings the description is made from.
struct LocaleSettings {
    std::optional<std::string> lcAll;
    std::optional<std::string> lcMessages;
    std::optional<std::string> lang;
    std::optional<std::string> language; // colon-separated preference list
    std::optional<std::string> tz;
    // Where /etc/localtime points, when it is a link.
    std::optional<std::string> localtimeTarget;

    static LocaleSettings ofProcess();
};

// "de_AT.UTF-8@euro" → "de-AT"; "C", "POSIX" and "" → none.
std::optional<std::string> languageTagOf(const std::string& localeName);
// ":Europe/Berlin", "/usr/share/zoneinfo/Europe/Berlin" → "Europe/Berlin".
std::optional<std::string> timezoneNameOf(const std::string& text);

LocaleDescription describeLocale(const LocaleSettings& settings);

} // namespace vivo
