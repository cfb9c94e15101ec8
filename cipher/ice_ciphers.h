// The ICE family as cipher classes: Thin-ICE, ICE and ICE-2 over the block function of
// cipher/primitives/ice.h.
#pragma once

#include <cstdint>

#include "cipher/block_cipher.h"
#include "cipher/primitives/ice.h"

namespace cipher {

// ICE at a level: 0 Thin-ICE, 1 ICE, 2 ICE-2. Keys are zero-padded to the level's key length.
class IceBaseCipher : public BlockCipher64 {
 public:
  IceBaseCipher(Component* owner, int level) : BlockCipher64(owner), ice_(level) { ice_.Wipe(); }
  ~IceBaseCipher() override {
    if (hasKey_) ice_.Wipe();
  }

  void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) override;
  void Wipe() override;
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

 private:
  ice::IceKey ice_;
};

class ThinIceCipher final : public IceBaseCipher {
 public:
  explicit ThinIceCipher(Component* owner = nullptr) : IceBaseCipher(owner, 0) {}
  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }
};

class IceCipher final : public IceBaseCipher {
 public:
  explicit IceCipher(Component* owner = nullptr) : IceBaseCipher(owner, 1) {}
  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }
};

class Ice2Cipher final : public IceBaseCipher {
 public:
  explicit Ice2Cipher(Component* owner = nullptr) : IceBaseCipher(owner, 2) {}
  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }
};

}  // namespace cipher
