/*
 * Offers digests, random bytes and UUIDs to scripts. invoke() checks the arguments of each method,
 * gets the result from hexDigest() or OpenSSL's random generator, and settles the promise once on
 * every path. Bad arguments reject with E_INVALID, a generator that fails with E_IO. randomUUID()
 * is static and needs no module instance, so native code can call it as well.
 */
#include "app/facilities/crypto/CryptoModule.h"

#include "app/facilities/crypto/Digest.h"
#include "app/facilities/shared/ArgumentAt.h"
#include "app/facilities/shared/Base64.h"
#include "bridge/ModuleRegistry.h"

#include <openssl/rand.h>

#include <cstdio>

namespace vivo {

namespace {

const ModuleRegistration<CryptoModule> cryptoModuleRegistration(CryptoModule::kModuleName);

} // namespace

// The first string of each record is the name invoke() compares against, so a method renamed here
// must be renamed there too.
std::vector<MethodRecord> CryptoModule::methodRecords() const {
    return {
        {"digest", "digest:(string)algorithm data:(string)data encoding:(string)encoding",
         MethodKind::promise},
        {"getRandomBytes", "getRandomBytes:(number)count", MethodKind::promise},
        {"randomUUID", "randomUUID", MethodKind::sync},
    };
}

std::optional<std::string> CryptoModule::randomUUID() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return std::nullopt;
    }
    // Only the high bits are fixed: a random 0xab in byte 6 becomes 0x4b, and 0xff in byte 8
    // becomes 0xbf. The third group therefore starts with 4 and the fourth with 8, 9, a or b,
    // leaving 122 random bits.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    // Room for 32 hex digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string(text);
}

void CryptoModule::invoke(const std::string& methodName, const Value& arguments, Promise promise) {
    const std::string prefix = std::string(kModuleName) + "." + methodName + ": ";
    if (methodName == "digest") {
        const Value& algorithm = argumentAt(arguments, 0);
        const Value& data = argumentAt(arguments, 1);
        const Value& encoding = argumentAt(arguments, 2);
        if (!algorithm.is_string() || !data.is_string()) {
            promise.reject("E_INVALID", prefix + "algorithm and data must be strings");
            return;
        }
        // An encoding that is absent or not a string counts as utf8; only a string with another
        // name is refused.
        const std::string how = encoding.is_string() ? encoding.get<std::string>() : "utf8";
        std::optional<std::string> bytes;
        if (how == "utf8") {
            // The string's own bytes are hashed as they stand, with no conversion.
            bytes = data.get<std::string>();
        } else if (how == "base64") {
            bytes = base64::decodeToString(data.get<std::string>());
            if (!bytes) {
                promise.reject("E_INVALID", prefix + "data is not base64");
                return;
            }
        } else {
            promise.reject("E_INVALID", prefix + "unknown encoding " + how + " (utf8 or base64)");
            return;
        }
        const auto hex = hexDigest(algorithm.get<std::string>(), *bytes);
        if (!hex) {
            promise.reject("E_INVALID", prefix + "unknown algorithm " +
                                            algorithm.get<std::string>() +
                                            " (SHA-1, SHA-256, SHA-384, SHA-512 or MD5)");
            return;
        }
        promise.resolve(*hex);
    } else if (methodName == "getRandomBytes") {
        const Value& count = argumentAt(arguments, 0);
        // Script numbers may arrive as floating point, so 16.0 is accepted, while 2.5 fails
        // because it truncates to 2. The range tests come before the cast since converting a
        // double too large for int64_t is undefined. The upper limit, 1048576, also keeps the
        // later cast to int in range.
        if (!count.is_number() || count.get<double>() < 0 ||
            count.get<double>() > static_cast<double>(kMaxRandomBytes) ||
            count.get<double>() != static_cast<double>(static_cast<int64_t>(count.get<double>()))) {
            promise.reject("E_INVALID", prefix + "count must be a whole number from 0 to " +
                                            std::to_string(kMaxRandomBytes));
            return;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(count.get<double>()));
        // A count of 0 is valid: it skips the generator and resolves with the encoding of no
        // bytes.
        if (!bytes.empty() && RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            promise.reject("E_IO", prefix + "the system gave no random bytes");
            return;
        }
        promise.resolve(base64::encode(bytes));
    } else if (methodName == "randomUUID") {
        const auto uuid = randomUUID();
        if (!uuid) {
            promise.reject("E_IO", prefix + "the system gave no random bytes");
            return;
        }
        promise.resolve(*uuid);
    } else {
        rejectUnknownMethod(methodName, promise);
    }
}

} // namespace vivo
