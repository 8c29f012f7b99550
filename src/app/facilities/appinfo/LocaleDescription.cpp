/*
 * Turns the process's locale and time zone settings into language tags, a zone name and number and
 * clock conventions. LocaleSettings::ofProcess() gathers the environment variables and the
 * /etc/localtime link, and describeLocale() interprets them without reading the environment
 * itself. Its results therefore depend on the settings passed in and on the locales installed on
 * the system. Unusable values fall through to the next source and end in fixed defaults, so a
 * description always comes back.
 */
#include "app/facilities/appinfo/LocaleDescription.h"

#include "platform/env/ProcessEnvironment.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <langinfo.h>
#include <unistd.h>

namespace vivo {

namespace {

constexpr const char* kZoneinfo = "zoneinfo/";

// The locale name the messages follow: LC_ALL, then LC_MESSAGES, then LANG.
std::string effectiveLocaleName(const LocaleSettings& settings) {
    // A variable set to an empty string counts as unset.
    for (const auto* name : {&settings.lcAll, &settings.lcMessages, &settings.lang}) {
        if (*name && !(*name)->empty()) {
            return **name;
        }
    }
    return "C";
}

// The clock and number conventions of the named locale, read through a
// locale object of its own so the process's locale stays as it is.
void readConventions(const std::string& localeName, LocaleDescription& description) {
    const locale_t locale = ::newlocale(LC_ALL_MASK, localeName.c_str(), static_cast<locale_t>(0));
    // The locale is not installed: the description keeps its initial values, a 24-hour clock, "."
    // and no grouping.
    if (locale == static_cast<locale_t>(0)) {
        return;
    }
    const std::string timeFormat = ::nl_langinfo_l(T_FMT, locale);
    // Each of these conversions belongs to a 12-hour clock. "%I:%M:%S %p" gives false, "%H:%M:%S"
    // gives true.
    description.uses24HourClock =
        timeFormat.find("%p") == std::string::npos && timeFormat.find("%P") == std::string::npos &&
        timeFormat.find("%r") == std::string::npos && timeFormat.find("%I") == std::string::npos &&
        timeFormat.find("%l") == std::string::npos;
    const std::string radix = ::nl_langinfo_l(RADIXCHAR, locale);
    if (!radix.empty()) {
        description.decimalSeparator = radix;
    }
    // Copied into the description before the locale is freed, since the returned text belongs to
    // it. Empty is a valid answer here: no grouping.
    description.digitGroupingSeparator = ::nl_langinfo_l(THOUSEP, locale);
    ::freelocale(locale);
}

} // namespace

LocaleSettings LocaleSettings::ofProcess() {
    // Filled by position, so this order must match the members of LocaleSettings.
    LocaleSettings settings{env::variable("LC_ALL"), env::variable("LC_MESSAGES"),
                            env::variable("LANG"),   env::variable("LANGUAGE"),
                            env::variable("TZ"),     std::nullopt};
    char target[PATH_MAX];
    const ssize_t length = ::readlink("/etc/localtime", target, sizeof target - 1);
    // readlink adds no terminator, hence the explicit length. It returns -1 when the path is not a
    // link, and the target then stays unset.
    if (length > 0) {
        settings.localtimeTarget = std::string(target, static_cast<size_t>(length));
    }
    return settings;
}

std::optional<std::string> languageTagOf(const std::string& localeName) {
    // language[_territory][.codeset][@modifier]
    const auto end = localeName.find_first_of(".@");
    const std::string base = localeName.substr(0, end);
    // Compared after the codeset is cut off, so "C.UTF-8" counts as plain C too.
    if (base.empty() || base == "C" || base == "POSIX") {
        return std::nullopt;
    }
    const auto underscore = base.find('_');
    const std::string language = base.substr(0, underscore);
    const bool plausible =
        language.size() >= 2 && language.size() <= 3 &&
        std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!plausible) {
        return std::nullopt;
    }
    if (underscore == std::string::npos) {
        return language;
    }
    const std::string region = base.substr(underscore + 1);
    const bool regionPlausible = !region.empty() && region.size() <= 3 &&
                                 std::all_of(region.begin(), region.end(), [](char c) {
                                     return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                                 });
    // An unfit region is dropped and the language kept: "es_419" gives "es-419", but "en_us" gives
    // "en" because the region must be capitals or digits.
    return regionPlausible ? language + "-" + region : language;
}

std::optional<std::string> timezoneNameOf(const std::string& text) {
    std::string name = text;
    if (!name.empty() && name.front() == ':') {
        name.erase(0, 1);
    }
    const auto zoneinfo = name.find(kZoneinfo);
    if (zoneinfo != std::string::npos) {
        // Cutting comes before the checks below, so a relative link target like
        // "../usr/share/zoneinfo/UTC" still yields "UTC".
        name.erase(0, zoneinfo + std::string(kZoneinfo).size());
    }
    // Names are like "Europe/Berlin" or "UTC": never absolute, never "..".
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) {
        // A path outside a zoneinfo folder ends here, and describeLocale moves on to its next
        // source.
        return std::nullopt;
    }
    return name;
}

LocaleDescription describeLocale(const LocaleSettings& settings) {
    LocaleDescription description;
    const std::string localeName = effectiveLocaleName(settings);
    const auto mainTag = languageTagOf(localeName);

    // LANGUAGE lists preferences for messages; it counts only when the
    // locale is not plain C, as the C library treats it.
    if (settings.language && mainTag) {
        size_t start = 0;
        // The bound includes the size itself, so a trailing colon yields one last empty item,
        // which has no tag and is skipped.
        while (start <= settings.language->size()) {
            const auto colon = settings.language->find(':', start);
            const auto item = settings.language->substr(
                start, colon == std::string::npos ? std::string::npos : colon - start);
            if (const auto tag = languageTagOf(item)) {
                // A repeated tag keeps its first, most preferred place. "de_AT:en:de_AT" with the
                // locale en_US ends as de-AT, en, en-US.
                if (std::find(description.locales.begin(), description.locales.end(), *tag) ==
                    description.locales.end()) {
                    description.locales.push_back(*tag);
                }
            }
            if (colon == std::string::npos) {
                break;
            }
            start = colon + 1;
        }
    }
    // Guarantees at least one entry, even for plain C, so front() below is valid.
    const std::string tag = mainTag.value_or("en");
    if (std::find(description.locales.begin(), description.locales.end(), tag) ==
        description.locales.end()) {
        description.locales.push_back(tag);
    }
    const std::string& first = description.locales.front();
    const auto dash = first.find('-');
    // Taken from the most preferred tag, which may come from LANGUAGE and not from the locale
    // itself. Without a dash, substr keeps the whole tag.
    description.languageCode = first.substr(0, dash);
    if (dash != std::string::npos) {
        description.regionCode = first.substr(dash + 1);
    }

    std::optional<std::string> zone;
    if (settings.tz && !settings.tz->empty()) {
        zone = timezoneNameOf(*settings.tz);
    }
    // Also reached when TZ is set but yields no name.
    if (!zone && settings.localtimeTarget) {
        zone = timezoneNameOf(*settings.localtimeTarget);
    }
    description.timezone = zone.value_or("UTC");

    // Numbers and times follow LC_ALL, else LANG (the usual whole-locale setting).
    const std::string conventions = settings.lcAll && !settings.lcAll->empty()
                                        ? *settings.lcAll
                                        : settings.lang.value_or(localeName);
    // An empty name would make newlocale consult the environment, so "C" is passed instead.
    readConventions(conventions.empty() ? "C" : conventions, description);
    return description;
}

} // namespace vivo
