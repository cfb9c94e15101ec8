#include "cipher/key_fitting.h"

#include <algorithm>
#include <cstring>

#include "cipher/errors.h"

namespace cipher {

FittedKey FitKey(const std::uint8_t* key, std::size_t keyBytes, std::size_t paddedBytes, std::size_t maxBytes) {
  if (keyBytes > maxBytes || keyBytes > FittedKey::kCapacity || paddedBytes > FittedKey::kCapacity) {
    throw CipherError(kInvalidKeySize);
  }
  FittedKey k;
  k.size = std::max(keyBytes, paddedBytes);
  if (keyBytes != 0) std::memcpy(k.bytes.data(), key, keyBytes);
  return k;
}

}  // namespace cipher
