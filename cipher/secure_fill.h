// The one way key material is overwritten: every wipe of a key schedule, a chaining state, a
// digest or a copy of a key goes through SecureFill.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cipher {

// Overwrites size bytes at data with value in a way that the compiler may not drop, also when the
// memory is about to be released.
void SecureFill(void* data, std::size_t size, std::uint8_t value);

}  // namespace cipher
