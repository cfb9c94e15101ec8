/*
 * Implements the key state that all cipher classes share, and the two text forms built on the
 * virtual byte operations. SetKeyFromText hashes the key text into a digest buffer, hands its
 * leading bits to the virtual SetKey, and wipes the digest on every way out. The base SetKey only
 * checks the size and raises the key flag; overrides build the actual schedule.
 */
#include "cipher/cipher.h"

#include <array>
#include <utility>
#include <vector>

#include "cipher/base64.h"
#include "cipher/secure_fill.h"

namespace cipher {

const CipherClass Cipher::kClass{
    -1, "", -1, -1, [] { return false; }, [] { return std::unique_ptr<Cipher>(); }};

void Cipher::SetKeyFromText(std::string_view keyText, const HashClass& hash) {
  if (hasKey_) Wipe();
  try {
    // The digest buffer; the digests we have fit in the small one.
    const std::size_t digestBytes = hash.digestBits > 0 ? static_cast<std::size_t>(hash.digestBits) / 8 : 0;
    std::array<std::uint8_t, 64> small;
    std::vector<std::uint8_t> large;
    std::uint8_t* digest = small.data();
    if (digestBytes > small.size()) {
      large.resize(digestBytes);
      digest = large.data();
    }
    // The destructor overwrites the digest with 0xFF whether the block ends normally or by an
    // exception; it is declared before the hasher, so the hash object is destroyed first.
    struct WipeOnExit {
      std::uint8_t* data;
      std::size_t size;
      ~WipeOnExit() { SecureFill(data, size, 0xFF); }
    } wipeDigest{digest, digestBytes};

    // The hash object belongs to this cipher; it is destroyed as soon as the digest is made, and
    // on a failure on the way out of the call.
    struct DestroyOnExit {
      Hash* object;
      ~DestroyOnExit() { delete object; }
    } hasher{&hash.create(*this)};
    hasher.object->StartDigest();
    hasher.object->HashText(keyText);
    hasher.object->FinishDigest(digest);
    // Leaving the pointer null makes the guard's delete a no-op, so the hash object is freed
    // exactly once.
    delete std::exchange(hasher.object, nullptr);

    const std::int32_t maxBits = GetClass().maxKeyBits;
    // With a 160-bit digest, DES (64 bits at most) gets 64 bits and Blowfish (448) gets all 160.
    const std::int32_t keyBits = maxBits < hash.digestBits ? maxBits : hash.digestBits;
    SetKey(digest, static_cast<std::uint32_t>(keyBits), nullptr);
  } catch (...) {
    throw CipherError(kHashDigestMemory);
  }
}

void Cipher::SetKey(const std::uint8_t* key, std::uint32_t sizeBits, const std::uint8_t* iv) {
  (void)key, (void)iv;
  if (hasKey_) Wipe();
  const auto maxBits = static_cast<std::uint32_t>(GetClass().maxKeyBits);
  // For example, 60 bits passes (a multiple of 4) while 62 fails; a size equal to MaxKeySize
  // passes.
  if (sizeBits == 0 || sizeBits % 4 != 0 || sizeBits > maxBits) throw CipherError(kInvalidKeySize);
  hasKey_ = true;
}

void Cipher::Wipe() { hasKey_ = false; }

void Cipher::EncryptBytes(const std::uint8_t*, std::uint8_t*, std::size_t) {}
void Cipher::DecryptBytes(const std::uint8_t*, std::uint8_t*, std::size_t) {}

std::string Cipher::EncryptToText(std::string_view bytes) {
  std::string out(bytes.size(), '\0');
  EncryptBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), reinterpret_cast<std::uint8_t*>(out.data()),
               bytes.size());
  return ToBase64Text(out);
}

std::string Cipher::DecryptFromText(std::string_view text) {
  std::string bytes = FromBase64Text(text);
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  // Deciphers in place: in and out are the same buffer, so DecryptBytes has to allow them to
  // alias.
  DecryptBytes(data, data, bytes.size());
  return bytes;
}

}  // namespace cipher
