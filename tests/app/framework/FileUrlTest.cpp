/*
 * Checks the conversion between absolute paths and file URLs in both directions, and which URLs
 * give no path.
 */
#include "app/framework/FileUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(FileUrl, PathsRoundTripWithTheirOddBytesEscaped) {
    // Escaping works byte by byte with uppercase hex, so the two UTF-8 bytes C3 A9 become %C3%A9,
    // while slashes stay as they are.
    const struct {
        std::string path;
        std::string url;
    } cases[] = {
        {"/app/Resources/main.jsbundle", "file:///app/Resources/main.jsbundle"},
        {"/My Games/a%b#c?d", "file:///My%20Games/a%25b%23c%3Fd"},
        {"/caf\xC3\xA9", "file:///caf%C3%A9"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(vivo::fileUrlFromPath(item.path), item.url);
        EXPECT_EQ(vivo::pathFromFileUrl(item.url), item.path);
    }
}

TEST(FileUrl, OnlyLocalFileUrlsGiveAPath) {
    for (const std::string url : {"http://host/main.jsbundle", "file://host/main.jsbundle",
                                  "file://", "file:///bad%2", "file:///bad%zz", "main.jsbundle"}) {
        EXPECT_EQ(vivo::pathFromFileUrl(url), std::nullopt) << url;
    }
}

} // namespace
