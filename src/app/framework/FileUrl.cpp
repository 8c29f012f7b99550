#include "app/framework/FileUrl.h"

namespace vivo {

namespace {

constexpr std::string_view kScheme = "file://";

bool keptAsIs(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
           byte == '~' || byte == '/';
}

// Answers -1 for anything but a hex digit; both letter cases are read, though fileUrlFromPath
// writes capitals.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string fileUrlFromPath(const std::string& absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url(kScheme);
    for (const char character : absolutePath) {
        // Unsigned, so that bytes from 0x80 up give table indexes from 0 to 15: 0xC3 becomes
        // "%C3", and a space, 0x20, becomes "%20".
        const auto byte = static_cast<unsigned char>(character);
        if (keptAsIs(byte)) {
            url += character;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        }
    }
    return url;
}

std::optional<std::string> pathFromFileUrl(const std::string& url) {
    // Only "file:///path": an empty host, the local machine.
    if (url.compare(0, kScheme.size(), kScheme) != 0 || url.size() == kScheme.size() ||
        url[kScheme.size()] != '/') {
        return std::nullopt;
    }
    std::string path;
    for (size_t index = kScheme.size(); index < url.size(); ++index) {
        if (url[index] != '%') {
            path += url[index];
            continue;
        }
        // Both digits must lie within the text: a URL that ends in "%4" is refused.
        if (index + 2 >= url.size()) {
            return std::nullopt;
        }
        const int high = hexValue(url[index + 1]);
        const int low = hexValue(url[index + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter "A". The loop's own step passes the third
        // character of the escape.
        path += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return path;
}

} // namespace vivo
