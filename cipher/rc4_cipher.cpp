#include "cipher/rc4_cipher.h"

#include <algorithm>

// Crypto++ keeps RC4 among its weak algorithms, behind this switch; only this file sees it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/arc4.h>

#include "cipher/key_fitting.h"

namespace cipher {

struct Rc4Cipher::State {
  State(const std::uint8_t* key, std::size_t keyBytes) : arc4(key, keyBytes) {}
  CryptoPP::Weak::ARC4 arc4;
};

namespace {

// The stream enciphers and deciphers back.
bool Rc4SelfCheck() {
  const std::uint8_t key[5] = {1, 2, 3, 4, 5};
  std::uint8_t data[16] = {}, check[16];
  Rc4Cipher a, b;
  a.SetKey(key, 40, nullptr);
  b.SetKey(key, 40, nullptr);
  a.EncryptBytes(data, check, 16);
  b.DecryptBytes(check, check, 16);
  return std::equal(data, data + 16, check);
}

}  // namespace

const CipherClass Rc4Cipher::kClass{14, "RC4", 2048, -1, Rc4SelfCheck, MakeCipher<Rc4Cipher>};

Rc4Cipher::Rc4Cipher(Component* owner) : Cipher(owner) {}
Rc4Cipher::~Rc4Cipher() = default;

void Rc4Cipher::SetKey(const std::uint8_t* key, std::uint32_t sizeBits, const std::uint8_t* iv) {
  Cipher::SetKey(key, sizeBits, iv);
  using Arc4 = CryptoPP::Weak::ARC4;
  const std::size_t keyBytes = sizeBits / 8;
  const FittedKey k = FitKey(key, keyBytes, Arc4::StaticGetValidKeyLength(keyBytes), Arc4::MAX_KEYLENGTH);
  state_ = std::make_unique<State>(k.bytes.data(), k.size);
}

void Rc4Cipher::Wipe() {
  state_.reset();
  Cipher::Wipe();
}

void Rc4Cipher::EncryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (!hasKey_) throw CipherError(kCipherNotInitialized);
  if (count != 0) state_->arc4.ProcessData(out, in, count);
}

void Rc4Cipher::DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  EncryptBytes(in, out, count);
}

}  // namespace cipher
