// Rijndael with 128-bit blocks as a cipher class, over cipher/primitives/rijndael.h.
#pragma once

#include <cstdint>

#include "cipher/primitive_block_cipher.h"
#include "cipher/primitives/rijndael.h"

namespace cipher {

// A key of 128, 160, 192, 224 or 256 bits is Rijndael's own, with 10 to 14 rounds: the 160 bits of
// the key set-up make the 11-round Rijndael of a five-word key. Any other key is zero-padded to
// the next of those lengths.
class RijndaelCipher final : public PrimitiveBlockCipher<RijndaelCipher, BlockCipher128, rijndael::Key,
                                                         rijndael::EncryptBlock, rijndael::DecryptBlock> {
 public:
  using PrimitiveBlockCipher::PrimitiveBlockCipher;
  static const CipherClass kClass;
  void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) override;
};

}  // namespace cipher
