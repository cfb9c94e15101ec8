// A Cast128Cipher that shows the tests what the class keeps to itself: its key schedule, its
// chaining state and the components it owns.
#pragma once

#include <array>
#include <cstdint>

#include "cipher/cast128_cipher.h"

namespace cipher::testing {

class Cast128View : public Cast128Cipher {
 public:
  using Cast128Cipher::Cast128Cipher;
  using Cast128Cipher::RoundCount;
  using Cast128Cipher::Subkeys;
  using Component::OwnedCount;
  std::array<std::uint8_t, 8> Start() const { return chainStart_; }
  std::array<std::uint8_t, 8> Value() const { return chainValue_; }
};

}  // namespace cipher::testing
