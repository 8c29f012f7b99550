/*
 * Checks the Base64 encoder and decoder against each other and against fixed texts. Encoding gives
 * padded text in the standard alphabet, while decoding is more lenient and also takes line breaks,
 * spaces and missing padding. Text it cannot decode gives an empty optional and no exception.
 */
#include "app/facilities/shared/Base64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace vivo;

struct Vector {
    const char* bytes;
    const char* text;
};

// The test vectors of RFC 4648, section 10.
constexpr Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (const auto& vector : kVectors) {
        EXPECT_EQ(base64::encode(std::string_view(vector.bytes)), vector.text) << vector.bytes;
        EXPECT_EQ(base64::decodeToString(vector.text), vector.bytes) << vector.text;
    }
}

TEST(Base64, EveryByteValueAndLengthSurvivesARoundTrip) {
    std::mt19937 random(7);
    // Lengths from 0 to 69 meet each remainder of three, hence no padding, one "=" and two. The
    // fixed seed makes a failure repeatable.
    for (size_t length = 0; length < 70; ++length) {
        std::vector<uint8_t> bytes(length);
        for (auto& byte : bytes) {
            byte = static_cast<uint8_t>(random());
        }
        EXPECT_EQ(base64::decode(base64::encode(bytes)), bytes) << length;
    }
    std::vector<uint8_t> all(256);
    for (int value = 0; value < 256; ++value) {
        all[static_cast<size_t>(value)] = static_cast<uint8_t>(value);
    }
    const auto text = base64::encode(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(base64::decode(text), all);
}

TEST(Base64, AcceptsWrappedAndUnpaddedText) {
    // Padding may be left out entirely; "Zg=" in the next test, with only part of it, is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"Zm9v\nYmFy", "foobar"}, {"Zm9vYg\r\n==", "foob"}, {"Zm9vYg", "foob"},
        {"Zm9vYmE", "fooba"},     {" Zg== ", "f"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(base64::decodeToString(text), bytes) << text;
    }
}

TEST(Base64, RefusesTextThatIsNotBase64) {
    // "Zm9vY" leaves one character over, six bits that make no byte. "-" and "_" belong to the URL
    // alphabet.
    for (const char* text :
         {"Z", "Zm9vY", "Zm9v!", "Zg==Zg==", "Zg=", "Z===", "Zm-v", "Zm_v", "====", "Zm\x80v"}) {
        EXPECT_FALSE(base64::decode(text).has_value()) << text;
    }
}

} // namespace
