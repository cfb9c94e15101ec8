// The cipher classes of the algorithm table other than CAST-128. Most wrap a block function of
// Crypto++; ICE, Thin-ICE, ICE-2 and MISTY1 are our own (cipher/primitives).
//
// A key set-up hands a class sizeBits / 8 key bytes. Where the block function takes no key of
// that length, the key is padded with zero bytes to the next length it takes (160 bits become
// 192 for Triple DES or Rijndael, 128 for IDEA); MaxKeySize never exceeds the longest key a
// class's block function takes, so nothing is ever cut.
#pragma once

#include <crypto++/blowfish.h>
#include <crypto++/cast.h>
#include <crypto++/des.h>
#include <crypto++/gost.h>
#include <crypto++/idea.h>
#include <crypto++/mars.h>
#include <crypto++/rc2.h>
#include <crypto++/rc5.h>
#include <crypto++/rc6.h>
#include <crypto++/rijndael.h>
#include <crypto++/serpent.h>
#include <crypto++/tea.h>
#include <crypto++/twofish.h>

#include <optional>
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/arc4.h>

#include "cipher/block_cipher.h"
#include "cipher/primitives/ice.h"
#include "cipher/primitives/misty1.h"

namespace cipher {

// A copy of the key bytes of a key set-up, zero-padded to the length that a block function takes;
// wiped when it goes.
struct FittedKey {
  static constexpr std::size_t kCapacity = 256;  // RC4's longest key, the longest of all
  std::array<std::uint8_t, kCapacity> bytes{};
  std::size_t size = 0;
  ~FittedKey() { SecureFill(bytes.data(), bytes.size(), 0); }
};

// The keyBytes bytes at key, zero-padded to paddedBytes where that is longer. A key longer than
// maxBytes, the longest that the block function takes, is refused with
// CipherError(kInvalidKeySize) before anything is copied; so is one that the copy cannot hold.
FittedKey FitKey(const std::uint8_t* key, std::size_t keyBytes, std::size_t paddedBytes, std::size_t maxBytes);

// A block cipher class over a Crypto++ block function (Algorithm::Encryption and ::Decryption).
// Base is BlockCipher64 or BlockCipher128 (or a class between them and the cipher); Derived is
// the final class, which holds the class operations in its kClass.
template <class Derived, class Base, class Algorithm>
class LibraryBlockCipher : public Base {
 public:
  using Base::Base;

  const CipherClass& GetClass() const override { return Derived::kClass; }

  void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) override {
    const std::size_t keyBytes = sizeBits / 8;
    const FittedKey k =
        FitKey(key, keyBytes, Algorithm::StaticGetValidKeyLength(keyBytes), Algorithm::MAX_KEYLENGTH);
    encryption_.emplace(k.bytes.data(), k.size);
    decryption_.emplace(k.bytes.data(), k.size);
  }
  // Crypto++ overwrites its key schedules with zeros when they are released.
  void Wipe() override {
    encryption_.reset();
    decryption_.reset();
    Base::Wipe();
  }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    this->RequireKey();
    encryption_->ProcessBlock(in, out);
  }
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    this->RequireKey();
    decryption_->ProcessBlock(in, out);
  }

 private:
  std::optional<typename Algorithm::Encryption> encryption_;
  std::optional<typename Algorithm::Decryption> decryption_;
};

// The DES family shares this base.
class DesBaseCipher : public BlockCipher64 {
 public:
  using BlockCipher64::BlockCipher64;
};

class BlowfishCipher final : public LibraryBlockCipher<BlowfishCipher, BlockCipher64, CryptoPP::Blowfish> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class Cast256Cipher final : public LibraryBlockCipher<Cast256Cipher, BlockCipher128, CryptoPP::CAST256> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class DesCipher final : public LibraryBlockCipher<DesCipher, DesBaseCipher, CryptoPP::DES> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class TripleDesCipher final : public LibraryBlockCipher<TripleDesCipher, DesBaseCipher, CryptoPP::DES_EDE3> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class IdeaCipher final : public LibraryBlockCipher<IdeaCipher, BlockCipher64, CryptoPP::IDEA> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class MarsCipher final : public LibraryBlockCipher<MarsCipher, BlockCipher128, CryptoPP::MARS> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// Crypto++'s RC2 with its default of 1024 effective key bits (no reduction).
class Rc2Cipher final : public LibraryBlockCipher<Rc2Cipher, BlockCipher64, CryptoPP::RC2> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// RC5-32 with Crypto++'s default of 16 rounds.
class Rc5Cipher final : public LibraryBlockCipher<Rc5Cipher, BlockCipher64, CryptoPP::RC5> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class Rc6Cipher final : public LibraryBlockCipher<Rc6Cipher, BlockCipher128, CryptoPP::RC6> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class RijndaelCipher final : public LibraryBlockCipher<RijndaelCipher, BlockCipher128, CryptoPP::Rijndael> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class SerpentCipher final : public LibraryBlockCipher<SerpentCipher, BlockCipher128, CryptoPP::Serpent> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class TeaCipher final : public LibraryBlockCipher<TeaCipher, BlockCipher64, CryptoPP::TEA> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class TwofishCipher final : public LibraryBlockCipher<TwofishCipher, BlockCipher128, CryptoPP::Twofish> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// GOST 28147-89 with the S-boxes that Crypto++ uses.
class GostCipher final : public LibraryBlockCipher<GostCipher, BlockCipher64, CryptoPP::GOST> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// ICE at a level: 0 Thin-ICE, 1 ICE, 2 ICE-2. Keys are padded to the level's key length.
class IceBaseCipher : public BlockCipher64 {
 public:
  IceBaseCipher(Component* owner, int level) : BlockCipher64(owner), ice_(level) { ice_.Wipe(); }
  ~IceBaseCipher() override { ice_.Wipe(); }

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

// MISTY1 (RFC 2994); keys are padded to 128 bits.
class Misty1Cipher final : public BlockCipher64 {
 public:
  explicit Misty1Cipher(Component* owner = nullptr) : BlockCipher64(owner) { WipeSchedule(); }
  ~Misty1Cipher() override { WipeSchedule(); }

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

// RC4, a stream cipher: it uses the text operations of Cipher, which encipher with EncryptBytes.
class Rc4Cipher final : public Cipher {
 public:
  using Cipher::Cipher;

  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }

  void SetKey(const std::uint8_t* key, std::uint32_t sizeBits, const std::uint8_t* iv) override;
  void Wipe() override;
  void EncryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

 private:
  std::optional<CryptoPP::Weak::ARC4> state_;
};

}  // namespace cipher
