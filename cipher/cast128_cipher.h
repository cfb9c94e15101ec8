// CAST-128 (RFC 2144) as a 64-bit block cipher class: the cipher of the stored database fields.
#pragma once

#include <array>
#include <cstdint>

#include "cipher/block_cipher.h"
#include "cipher/primitives/cast128.h"

namespace cipher {

class Cast128Cipher : public BlockCipher64 {
 public:
  explicit Cast128Cipher(Component* owner = nullptr);
  ~Cast128Cipher() override;

  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }

  // sizeBits / 8 key bytes, zero-padded to 16; up to 10 bytes give 12 rounds, more give 16.
  void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) override;
  void Wipe() override;

  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

 protected:
  std::uint32_t RoundCount() const { return roundCount_; }
  const std::array<std::uint32_t, cast128::kSubkeyWords>& Subkeys() const { return subkeys_; }

  void ScheduleKeyAndEncryptZero(const std::uint8_t* key, std::uint32_t sizeBits, std::uint8_t* block) override;
  void EncryptWindowsFirstByte(const std::uint8_t* stream, std::size_t count, std::uint8_t* firstBytes) override;

 private:
  void WipeSchedule();

  // The 16 masking subkeys, then the 16 rotation subkeys.
  std::array<std::uint32_t, cast128::kSubkeyWords> subkeys_;
  std::uint32_t roundCount_ = 0;  // 12 or 16; 0 when wiped
};

}  // namespace cipher
