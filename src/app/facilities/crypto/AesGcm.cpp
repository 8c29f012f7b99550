/*
 * Seals and opens byte strings with AES-GCM through OpenSSL's EVP interface. The key's length
 * alone selects the cipher, and every failure comes back as an empty optional with no reason
 * attached. Both directions follow the same order: choose the cipher, set the IV length, set key
 * and IV, feed the associated data, then the text, then finish. encrypt() reads the tag after
 * finishing, while decrypt() must supply it before.
 */
#include "app/facilities/crypto/AesGcm.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vivo::aesGcm {

namespace {

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Sizes are in bytes, so 32 selects AES-256. This switch is also what isKeySize() consults, so a
// size added here is accepted there too.
const EVP_CIPHER* cipherFor(size_t keySize) {
    switch (keySize) {
    case 16:
        return EVP_aes_128_gcm();
    case 24:
        return EVP_aes_192_gcm();
    case 32:
        return EVP_aes_256_gcm();
    default:
        return nullptr;
    }
}

unsigned char* bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}
const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

bool isKeySize(size_t size) {
    return cipherFor(size) != nullptr;
}

std::optional<std::string> generateKey(int bits) {
    if (bits != 128 && bits != 192 && bits != 256) {
        return std::nullopt;
    }
    std::string key(static_cast<size_t>(bits / 8), '\0');
    if (RAND_bytes(bytes(key), static_cast<int>(key.size())) != 1) {
        return std::nullopt;
    }
    return key;
}

std::optional<Sealed> encrypt(const std::string& plain, const std::string& key,
                              const std::string& aad) {
    const EVP_CIPHER* cipher = cipherFor(key.size());
    Context context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (cipher == nullptr || !context) {
        return std::nullopt;
    }
    // The ciphertext buffer has one spare AES block beyond the text, and is cut to the bytes
    // really written at the end: 5 plain bytes get a 21-byte buffer and leave 5.
    Sealed sealed{std::string(kIvSize, '\0'), std::string(plain.size() + 16, '\0'),
                  std::string(kTagSize, '\0')};
    int length = 0;
    int finalLength = 0;
    // The || chain stops at the first call that fails. A null output pointer marks associated
    // data, and that step is skipped when there is none. It shares length with the text step,
    // which overwrites it, so only text bytes are counted in the final size.
    if (RAND_bytes(bytes(sealed.iv), static_cast<int>(kIvSize)) != 1 ||
        EVP_EncryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(sealed.iv)) != 1 ||
        (!aad.empty() && EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(aad),
                                           static_cast<int>(aad.size())) != 1) ||
        EVP_EncryptUpdate(context.get(), bytes(sealed.ciphertext), &length, bytes(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), bytes(sealed.ciphertext) + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(sealed.tag)) !=
            1) {
        return std::nullopt;
    }
    sealed.ciphertext.resize(static_cast<size_t>(length + finalLength));
    return sealed;
}

std::optional<std::string> decrypt(const Sealed& sealed, const std::string& key,
                                   const std::string& aad) {
    const EVP_CIPHER* cipher = cipherFor(key.size());
    Context context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (cipher == nullptr || !context || sealed.iv.size() != kIvSize ||
        sealed.tag.size() != kTagSize) {
        return std::nullopt;
    }
    std::string plain(sealed.ciphertext.size() + 16, '\0');
    // The control call takes a non-const pointer, so the tag is copied out of the const record.
    std::string tag = sealed.tag;
    int length = 0;
    int finalLength = 0;
    // Text is written to plain before it is authenticated. Only EVP_DecryptFinal_ex compares the
    // tag, so plain must not be returned unless that last call succeeds.
    if (EVP_DecryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(sealed.iv)) != 1 ||
        (!aad.empty() && EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(aad),
                                           static_cast<int>(aad.size())) != 1) ||
        EVP_DecryptUpdate(context.get(), bytes(plain), &length, bytes(sealed.ciphertext),
                          static_cast<int>(sealed.ciphertext.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &finalLength) != 1) {
        return std::nullopt;
    }
    plain.resize(static_cast<size_t>(length + finalLength));
    return plain;
}

} // namespace vivo::aesGcm
