/*
 * Checks how the environment's locale and time zone settings become the languages, region, time
 * zone and number conventions an app is told about. Two tests cover the parsers, languageTagOf and
 * timezoneNameOf, which give no value for text they cannot use. The others pass whole
 * LocaleSettings to describeLocale, where such text is skipped and the next source or a default
 * takes over. The settings are passed as values, so no test has to change the environment.
 */
#include "app/facilities/appinfo/LocaleDescription.h"

#include <gtest/gtest.h>

namespace {

using vivo::describeLocale;
using vivo::LocaleSettings;

// Encoding and modifier are cut off and the underscore becomes a hyphen: de_AT.UTF-8@euro gives
// de-AT. Letter case matters differently in the two parts: a lower-case region is dropped, so
// en_us gives en, while an upper-case language makes the whole name unusable.
TEST(LocaleDescription, LanguageTagsFromLocaleNames) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"de_AT.UTF-8@euro", "de-AT"},
        {"en_US.UTF-8", "en-US"},
        {"fr", "fr"},
        {"pt_BR", "pt-BR"},
        {"es_419.UTF-8", "es-419"},
        {"ca_ES@valencia", "ca-ES"},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {"../../x", std::nullopt},
        {"EN_us", std::nullopt},
        {"en_us", "en"},
    };
    for (const auto& [name, tag] : cases) {
        EXPECT_EQ(vivo::languageTagOf(name), tag) << name;
    }
}

// A name is taken as it stands, after a leading colon, or from behind zoneinfo/ in a path, so both
// a TZ value and a link target can be read. Dots that climb out of the name make it unusable.
TEST(LocaleDescription, TimezoneNames) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {"../usr/share/zoneinfo/UTC", "UTC"},
        {"/etc/somewhere", std::nullopt},
        {"", std::nullopt},
        {"Europe/../../etc/passwd", std::nullopt},
    };
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(vivo::timezoneNameOf(text), name) << text;
    }
}

TEST(LocaleDescription, PreferencesFollowTheCLibrarysOrder) {
    const struct {
        // The values stand in the order LC_ALL, LC_MESSAGES, LANG, LANGUAGE, TZ and the target of
        // /etc/localtime. An empty string counts as unset, as the third row shows.
        LocaleSettings settings;
        std::vector<std::string> locales;
        // Belongs to the first language in the list: de-AT gives AT even though en-US follows.
        std::optional<std::string> region;
        std::string timezone;
    } cases[] = {
        // LC_ALL wins over LC_MESSAGES and LANG.
        {{"fr_CA.UTF-8", "de_DE", "en_GB", {}, {}, {}}, {"fr-CA"}, "CA", "UTC"},
        {{{}, "de_DE", "en_GB", {}, {}, {}}, {"de-DE"}, "DE", "UTC"},
        {{"", "", "en_GB.UTF-8", {}, "Europe/London", {}}, {"en-GB"}, "GB", "Europe/London"},
        // LANGUAGE lists preferences first; duplicates and junk drop out.
        {{{}, {}, "en_US.UTF-8", "de_AT:de::en_US:C", {}, {}},
         {"de-AT", "de", "en-US"},
         "AT",
         "UTC"},
        // ... but not under the C locale, which ignores it.
        {{{}, {}, "C.UTF-8", "de_AT", {}, "/usr/share/zoneinfo/Europe/Vienna"},
         {"en"},
         std::nullopt,
         "Europe/Vienna"},
        // TZ wins over /etc/localtime; an unusable TZ falls back to it.
        {{{}, {}, {}, {}, ":Asia/Tokyo", "/usr/share/zoneinfo/Europe/Vienna"},
         {"en"},
         std::nullopt,
         "Asia/Tokyo"},
        {{{}, {}, {}, {}, "/nowhere", "/usr/share/zoneinfo/Europe/Vienna"},
         {"en"},
         std::nullopt,
         "Europe/Vienna"},
    };
    for (const auto& item : cases) {
        const auto description = describeLocale(item.settings);
        const std::string label = item.locales.front();
        EXPECT_EQ(description.locales, item.locales) << label;
        // Taking two characters works because every language in the table has a two-letter code;
        // the list must also not be empty, as front() needs an element.
        EXPECT_EQ(description.languageCode, item.locales.front().substr(0, 2)) << label;
        EXPECT_EQ(description.regionCode, item.region) << label;
        EXPECT_EQ(description.timezone, item.timezone) << label;
    }
}

TEST(LocaleDescription, ConventionsOfTheCLocale) {
    // The C locale is present everywhere; others depend on what is installed.
    const auto description = describeLocale({{}, {}, "C.UTF-8", {}, {}, {}});
    EXPECT_TRUE(description.uses24HourClock);
    EXPECT_EQ(description.decimalSeparator, ".");
    EXPECT_EQ(description.digitGroupingSeparator, "");
}

} // namespace
