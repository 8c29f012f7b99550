/*
 * Carries script calls to the aesGcm functions, decoding base64 arguments to byte strings on the
 * way in and encoding results on the way out. The helpers throw InvalidArgument for input they
 * cannot use, and invoke() turns that into an E_INVALID rejection, so its branches can read their
 * arguments in sequence. encrypt answers an object with iv, ciphertext and tag, the same three
 * fields that decrypt reads back.
 */
#include "app/facilities/crypto/AesCryptoModule.h"

#include "app/facilities/crypto/AesGcm.h"
#include "app/facilities/shared/ArgumentAt.h"
#include "app/facilities/shared/Base64.h"
#include "bridge/ModuleRegistry.h"

namespace vivo {

namespace {

const ModuleRegistration<AesCryptoModule> aesCryptoModuleRegistration(AesCryptoModule::kModuleName);

// Not derived from std::exception: only the handler at the end of invoke() catches it, so the
// helpers that throw it must be called inside that try block.
struct InvalidArgument {
    std::string message;
};

std::string base64Bytes(const Value& value, const std::string& what) {
    if (!value.is_string()) {
        throw InvalidArgument{what + " must be a base64 string"};
    }
    auto bytes = base64::decodeToString(value.get<std::string>());
    if (!bytes) {
        throw InvalidArgument{what + " is not base64"};
    }
    return *bytes;
}

// Associated data is optional: null or absent means none.
std::string associatedData(const Value& value) {
    return value.is_null() ? std::string() : base64Bytes(value, "aad");
}

// Checking the size here gives the script an E_INVALID with the actual length, for example "not
// 40" for a 5-byte key, instead of a bare failure from the cipher.
std::string keyBytes(const Value& value) {
    auto key = base64Bytes(value, "key");
    if (!aesGcm::isKeySize(key.size())) {
        throw InvalidArgument{"key must be 128, 192 or 256 bits, not " +
                              std::to_string(key.size() * 8)};
    }
    return key;
}

// A sealed argument that is not an object, or lacks the field, yields a null value, which
// base64Bytes() refuses with a message such as "sealed.iv must be a base64 string".
std::string sealedField(const Value& sealed, const char* name) {
    return base64Bytes(sealed.is_object() && sealed.contains(name) ? sealed[name] : Value(),
                       std::string("sealed.") + name);
}

} // namespace

std::vector<MethodRecord> AesCryptoModule::methodRecords() const {
    return {
        {"generateKey", "generateKey:(number)bits", MethodKind::promise},
        {"encrypt", "encrypt:(string)plain key:(string)key aad:(string)aad", MethodKind::promise},
        {"decrypt", "decrypt:(object)sealed key:(string)key aad:(string)aad", MethodKind::promise},
    };
}

void AesCryptoModule::invoke(const std::string& methodName, const Value& arguments,
                             Promise promise) {
    const std::string prefix = std::string(kModuleName) + "." + methodName + ": ";
    try {
        if (methodName == "generateKey") {
            const Value& bits = argumentAt(arguments, 0);
            // An absent or null size means 256 bits. A string or a fractional number gives no key
            // and ends in the rejection below.
            const auto key = bits.is_number_integer() ? aesGcm::generateKey(bits.get<int>())
                             : bits.is_null()         ? aesGcm::generateKey(256)
                                                      : std::nullopt;
            if (!key) {
                throw InvalidArgument{"bits must be 128, 192 or 256"};
            }
            promise.resolve(base64::encode(*key));
        } else if (methodName == "encrypt") {
            const auto plain = base64Bytes(argumentAt(arguments, 0), "plain text");
            const auto key = keyBytes(argumentAt(arguments, 1));
            const auto sealed =
                aesGcm::encrypt(plain, key, associatedData(argumentAt(arguments, 2)));
            // keyBytes() has already refused wrong key sizes, so an empty result here is not the
            // caller's mistake and gets E_IO rather than E_INVALID.
            if (!sealed) {
                promise.reject("E_IO", prefix + "the cipher failed");
                return;
            }
            promise.resolve({{"iv", base64::encode(sealed->iv)},
                             {"ciphertext", base64::encode(sealed->ciphertext)},
                             {"tag", base64::encode(sealed->tag)}});
        } else if (methodName == "decrypt") {
            const Value& record = argumentAt(arguments, 0);
            const aesGcm::Sealed sealed{sealedField(record, "iv"),
                                        sealedField(record, "ciphertext"),
                                        sealedField(record, "tag")};
            const auto key = keyBytes(argumentAt(arguments, 1));
            const auto plain =
                aesGcm::decrypt(sealed, key, associatedData(argumentAt(arguments, 2)));
            // An IV or tag of the wrong length also lands here, since aesGcm::decrypt() answers it
            // the same way as a failed tag check.
            if (!plain) {
                promise.reject("E_DECRYPT",
                               prefix + "the data was altered or the key or associated data "
                                        "do not match");
                return;
            }
            promise.resolve(base64::encode(*plain));
        } else {
            rejectUnknownMethod(methodName, promise);
        }
    } catch (const InvalidArgument& invalid) {
        promise.reject("E_INVALID", prefix + invalid.message);
    }
}

} // namespace vivo
