#pragma once

#include <optional>
#include <string>

namespace vivo {

// AES in Galois/counter mode with a 16- 24- or 32-byte key, a 12-byte IV and
// a 16-byte tag. Byte strings in, byte strings out.
namespace aesGcm {

constexpr size_t kIvSize = 12;
constexpr size_t kTagSize = 16;

struct Sealed {
    std::string iv;
    std::string ciphertext;
    std::string tag;
};

bool isKeySize(size_t size);
// A random key of `bits` (128, 192 or 256); none for another size.
std::optional<std::string> generateKey(int bits);
// Seals with a fresh random IV; none when the key size is wrong.
std::optional<Sealed> encrypt(const std::string& plain, const std::string& key,
                              const std::string& aad);
// The plain bytes; none when the key, IV, tag, ciphertext or associated data
// do not belong together (tampered or wrong key).
std::optional<std::string> decrypt(const Sealed& sealed, const std::string& key,
                                   const std::string& aad);

} // namespace aesGcm

} // namespace vivo
