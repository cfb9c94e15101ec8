// MISTY1 (RFC 2994) as a cipher class over the block function of cipher/primitives/misty1.h.
#pragma once

#include <cstdint>

#include "cipher/primitive_block_cipher.h"
#include "cipher/primitives/misty1.h"

namespace cipher {

// Keys are zero-padded to 128 bits.
class Misty1Cipher final : public PrimitiveBlockCipher<Misty1Cipher, BlockCipher64, misty1::Key, misty1::EncryptBlock,
                                                       misty1::DecryptBlock> {
 public:
  using PrimitiveBlockCipher::PrimitiveBlockCipher;
  static const CipherClass kClass;
  void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) override;
};

}  // namespace cipher
