// The algorithm table: which cipher class an algorithm number of the field cipher commands selects.
#pragma once

#include <cstdint>

#include "cipher/cipher.h"

namespace cipher {

inline constexpr std::int32_t kFirstAlgorithm = 1;
inline constexpr std::int32_t kLastAlgorithm = 20;

// The cipher class of algorithm numbers 1 to 20; null for every other number.
const CipherClass* CipherClassForAlgorithm(std::int32_t algorithm);

}  // namespace cipher
