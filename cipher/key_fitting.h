// Fitting the key bytes of a key set-up to a length that a block function takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/secure_fill.h"

namespace cipher {

// A copy of the key bytes, zero-padded to the length that a block function takes; wiped when it
// goes.
struct FittedKey {
  static constexpr std::size_t kCapacity = 256;  // RC4's longest key, the longest of all
  std::array<std::uint8_t, kCapacity> bytes{};
  std::size_t size = 0;
  ~FittedKey() { SecureFill(bytes.data(), bytes.size(), 0); }
};

// The keyBytes bytes at key, zero-padded to paddedBytes where that is longer. A key longer than
// maxBytes, the longest that the block function takes, is refused with
// CipherError(kInvalidKeySize) before anything is copied; so is one that the copy cannot hold.
FittedKey FitKey(const std::uint8_t* key, std::size_t keyBytes, std::size_t paddedBytes, std::size_t maxBytes);

}  // namespace cipher
