/*
 * Hashes a byte string in one call to OpenSSL and writes the result as hex text.
 */
#include "app/facilities/crypto/Digest.h"

#include <openssl/evp.h>

namespace vivo {

namespace {

// Names match exactly, including case and hyphen, so "sha-256" finds nothing. The returned objects
// belong to OpenSSL and are not freed here.
const EVP_MD* digestNamed(std::string_view algorithm) {
    if (algorithm == "SHA-1") {
        return EVP_sha1();
    }
    if (algorithm == "SHA-256") {
        return EVP_sha256();
    }
    if (algorithm == "SHA-384") {
        return EVP_sha384();
    }
    if (algorithm == "SHA-512") {
        return EVP_sha512();
    }
    if (algorithm == "MD5") {
        return EVP_md5();
    }
    return nullptr;
}

} // namespace

std::optional<std::string> hexDigest(std::string_view algorithm, std::string_view bytes) {
    const EVP_MD* digest = digestNamed(algorithm);
    if (digest == nullptr) {
        return std::nullopt;
    }
    // Large enough for any digest OpenSSL offers; size receives the length actually used, such as
    // 32 for SHA-256.
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), value, &size, digest, nullptr) != 1) {
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int index = 0; index < size; ++index) {
        // High half first, so byte 0xa5 becomes "a5".
        hex += kHex[value[index] >> 4];
        hex += kHex[value[index] & 15];
    }
    return hex;
}

} // namespace vivo
