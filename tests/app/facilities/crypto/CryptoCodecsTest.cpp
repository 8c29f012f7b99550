// Digests and AES-GCM against published vectors, and AES-GCM's refusal of
// anything altered.
#include "app/facilities/crypto/AesGcm.h"
#include "app/facilities/crypto/CryptoModule.h"
#include "app/facilities/crypto/Digest.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

using namespace vivo;

// Digests are expected as lower-case hex. The empty input is a valid one and has a digest of its
// own.
TEST(Digest, MatchesKnownVectors) {
    const struct {
        const char* algorithm;
        std::string input;
        const char* hex;
    } cases[] = {
        {"MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"SHA-1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"SHA-1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"SHA-256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"SHA-256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"SHA-384", "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
         "34c825a7"},
        {"SHA-512", "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
         "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(hexDigest(item.algorithm, item.input), item.hex) << item.algorithm;
    }
    // Names must match exactly, in hyphen and letter case, and an unknown one gives no value
    // instead of falling back to another algorithm.
    for (const char* unknown : {"SHA256", "sha-256", "SHA-3", ""}) {
        EXPECT_EQ(hexDigest(unknown, "abc"), std::nullopt) << unknown;
    }
}

// The two comparisons catch different mistakes: a digest that stops at the NUL would equal that of
// "a", and one that skips it would equal that of "ab".
TEST(Digest, HashesEveryByteIncludingNul) {
    EXPECT_NE(hexDigest("SHA-256", std::string("a\0b", 3)), hexDigest("SHA-256", "a"));
    EXPECT_NE(hexDigest("SHA-256", std::string("a\0b", 3)), hexDigest("SHA-256", "ab"));
}

// The published GCM test vector with a 256-bit zero key, zero IV
// and one block of zeros.
TEST(AesGcm, DecryptsAPublishedVectorAndRoundTrips) {
    const std::string key(32, '\0');
    // The parts stand in the order iv, ciphertext, tag. Each has an explicit length, because a
    // string built from a bare literal would end at the first NUL byte.
    const aesGcm::Sealed vector{
        std::string(12, '\0'),
        std::string("\xce\xa7\x40\x3d\x4d\x60\x6b\x6e\x07\x4e\xc5\xd3\xba\xf3\x9d\x18", 16),
        std::string("\xd0\xd1\xc8\xa7\x99\x99\x6b\xf0\x26\x5b\x98\xb5\xd4\x8a\xb9\x19", 16)};
    EXPECT_EQ(aesGcm::decrypt(vector, key, ""), std::string(16, '\0'));

    for (const int bits : {128, 192, 256}) {
        const auto generated = aesGcm::generateKey(bits);
        ASSERT_TRUE(generated) << bits;
        EXPECT_EQ(generated->size() * 8, static_cast<size_t>(bits));
        // The empty text, one with a NUL inside its 11 bytes, and one longer than a cipher block
        // and not a multiple of it, since 1000 is 62 blocks of 16 bytes and 8 more.
        for (const std::string& plain :
             {std::string(), std::string("save \0 data", 11), std::string(1000, 'x')}) {
            const auto sealed = aesGcm::encrypt(plain, *generated, "slot 1");
            ASSERT_TRUE(sealed);
            EXPECT_EQ(sealed->iv.size(), aesGcm::kIvSize);
            EXPECT_EQ(sealed->tag.size(), aesGcm::kTagSize);
            // GCM does not pad, so the ciphertext is as long as the plain text, down to zero
            // bytes; the tag is kept beside it, not appended.
            EXPECT_EQ(sealed->ciphertext.size(), plain.size());
            EXPECT_EQ(aesGcm::decrypt(*sealed, *generated, "slot 1"), plain) << bits;
        }
    }
    EXPECT_EQ(aesGcm::generateKey(64), std::nullopt);
    // Nine bytes fit none of the AES key lengths of 16, 24 and 32 bytes, and the key is refused,
    // not stretched.
    EXPECT_EQ(aesGcm::encrypt("x", "short key", ""), std::nullopt);
}

TEST(AesGcm, RefusesAnythingAltered) {
    const auto key = *aesGcm::generateKey(256);
    const auto sealed = *aesGcm::encrypt("the player's save", key, "aad");
    // Works on a copy and inverts the lowest bit of one byte, the smallest change possible; the
    // position must lie within the text.
    auto flip = [](std::string text, size_t at) {
        text[at] = static_cast<char>(text[at] ^ 1);
        return text;
    };
    // Each row changes one thing and leaves the rest valid, so a refusal can be traced to that
    // part. The short tag is a correct beginning, 8 of 16 bytes, and must not be accepted as a
    // match.
    const struct {
        const char* what;
        aesGcm::Sealed sealed;
        std::string key;
        std::string aad;
    } cases[] = {
        {"ciphertext", {sealed.iv, flip(sealed.ciphertext, 3), sealed.tag}, key, "aad"},
        {"tag", {sealed.iv, sealed.ciphertext, flip(sealed.tag, 15)}, key, "aad"},
        {"iv", {flip(sealed.iv, 0), sealed.ciphertext, sealed.tag}, key, "aad"},
        {"key", sealed, flip(key, 7), "aad"},
        {"aad", sealed, key, "aae"},
        {"missing aad", sealed, key, ""},
        {"short tag", {sealed.iv, sealed.ciphertext, sealed.tag.substr(0, 8)}, key, "aad"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(aesGcm::decrypt(item.sealed, item.key, item.aad), std::nullopt) << item.what;
    }
}

TEST(RandomUuid, IsVersionFourAndFresh) {
    // The fixed 4 is the version digit, and one of 8, 9, a or b opening the fourth group marks the
    // variant; the remaining digits are free.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int round = 0; round < 50; ++round) {
        const auto uuid = CryptoModule::randomUUID();
        ASSERT_TRUE(uuid);
        EXPECT_TRUE(std::regex_match(*uuid, form)) << *uuid;
        seen.insert(*uuid);
    }
    // The set drops duplicates, so 50 rounds leave 50 entries only if no value came twice.
    EXPECT_EQ(seen.size(), 50u);
}

} // namespace
