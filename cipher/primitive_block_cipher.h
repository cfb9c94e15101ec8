// Block cipher classes over the block functions written here (cipher/primitives) whose key
// schedule is a plain struct.
#pragma once

#include <cstdint>

#include "cipher/block_cipher.h"
#include "cipher/secure_fill.h"

namespace cipher {

// Base is BlockCipher64 or BlockCipher128; Schedule is the block function's key schedule, which
// kEncrypt and kDecrypt take with one block (in may equal out). Derived is the final class: it
// holds the class operations in its kClass and builds schedule_ in its ScheduleKey. The schedule
// is all 0xFF bytes while the cipher has no key.
template <class Derived, class Base, class Schedule,
          void (*kEncrypt)(const Schedule&, const std::uint8_t*, std::uint8_t*),
          void (*kDecrypt)(const Schedule&, const std::uint8_t*, std::uint8_t*)>
class PrimitiveBlockCipher : public Base {
 public:
  explicit PrimitiveBlockCipher(Component* owner = nullptr) : Base(owner) { WipeSchedule(); }
  ~PrimitiveBlockCipher() override {
    if (this->hasKey_) WipeSchedule();
  }

  const CipherClass& GetClass() const override { return Derived::kClass; }

  void Wipe() override {
    WipeSchedule();
    Base::Wipe();
  }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    this->RequireKey();
    kEncrypt(schedule_, in, out);
  }
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    this->RequireKey();
    kDecrypt(schedule_, in, out);
  }

 protected:
  Schedule schedule_;

 private:
  void WipeSchedule() { SecureFill(&schedule_, sizeof schedule_, 0xFF); }
};

}  // namespace cipher
