// MISTY1 (RFC 2994) as a cipher class over the block function of cipher/primitives/misty1.h.
#pragma once

#include <cstdint>

#include "cipher/block_cipher.h"
#include "cipher/primitives/misty1.h"
#include "cipher/secure_fill.h"

namespace cipher {

// Keys are zero-padded to 128 bits.
class Misty1Cipher final : public BlockCipher64 {
 public:
  explicit Misty1Cipher(Component* owner = nullptr) : BlockCipher64(owner) { WipeSchedule(); }
  ~Misty1Cipher() override {
    if (hasKey_) WipeSchedule();
  }

  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }

  void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) override;
  void Wipe() override;
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

 private:
  void WipeSchedule() { SecureFill(&key_, sizeof key_, 0xFF); }
  misty1::Key key_;
};

}  // namespace cipher
