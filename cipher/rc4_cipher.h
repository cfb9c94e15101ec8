// RC4, the stream cipher of the algorithm table, over Crypto++'s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cipher/cipher.h"

namespace cipher {

// It uses the text operations of Cipher, which encipher with EncryptBytes.
class Rc4Cipher final : public Cipher {
 public:
  explicit Rc4Cipher(Component* owner = nullptr);
  ~Rc4Cipher() override;

  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }

  void SetKey(const std::uint8_t* key, std::uint32_t sizeBits, const std::uint8_t* iv) override;
  void Wipe() override;
  // Both raise CipherError(kCipherNotInitialized) while the cipher has no key.
  void EncryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

 private:
  struct State;  // the library's keystream generator, which wipes itself when released
  std::unique_ptr<State> state_;
};

}  // namespace cipher
