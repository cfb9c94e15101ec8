#include "cipher/secure_fill.h"

#include <cstring>

namespace cipher {

void SecureFill(void* data, std::size_t size, std::uint8_t value) {
  std::memset(data, value, size);
  // The empty statement claims to read the memory, so the stores above are not dead.
  asm volatile("" : : "r"(data) : "memory");
}

}  // namespace cipher
