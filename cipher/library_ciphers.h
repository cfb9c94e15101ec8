// The cipher classes of the algorithm table whose block functions are Crypto++'s.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/library_block_cipher.h"

namespace cipher {

// The key schedules of the classes below (library_ciphers.cpp, the one file that sees the library).
namespace library {
LibraryKeyed Blowfish(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Cast256(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Des(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed TripleDes(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Idea(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Mars(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Rc2(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Rc5(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Rc6(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Serpent(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Tea(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Twofish(const std::uint8_t* key, std::size_t keyBytes);
LibraryKeyed Gost(const std::uint8_t* key, std::size_t keyBytes);
}  // namespace library

// The DES family shares this base.
class DesBaseCipher : public BlockCipher64 {
 public:
  using BlockCipher64::BlockCipher64;
};

class BlowfishCipher final : public LibraryBlockCipher<BlowfishCipher, BlockCipher64, library::Blowfish> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class Cast256Cipher final : public LibraryBlockCipher<Cast256Cipher, BlockCipher128, library::Cast256> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class DesCipher final : public LibraryBlockCipher<DesCipher, DesBaseCipher, library::Des> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class TripleDesCipher final : public LibraryBlockCipher<TripleDesCipher, DesBaseCipher, library::TripleDes> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class IdeaCipher final : public LibraryBlockCipher<IdeaCipher, BlockCipher64, library::Idea> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// MARS with its revised key schedule: a key of 4 to 14 words as it is (the key set-up's 160 bits
// are five words).
class MarsCipher final : public LibraryBlockCipher<MarsCipher, BlockCipher128, library::Mars> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// RC2 with Crypto++'s default of 1024 effective key bits (no reduction).
class Rc2Cipher final : public LibraryBlockCipher<Rc2Cipher, BlockCipher64, library::Rc2> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// RC5-32 with Crypto++'s default of 16 rounds.
class Rc5Cipher final : public LibraryBlockCipher<Rc5Cipher, BlockCipher64, library::Rc5> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// RC6-32/20/b: a key of any b up to 255 bytes as it is.
class Rc6Cipher final : public LibraryBlockCipher<Rc6Cipher, BlockCipher128, library::Rc6> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// Serpent: a key shorter than 256 bits is padded by Serpent's own rule.
class SerpentCipher final : public LibraryBlockCipher<SerpentCipher, BlockCipher128, library::Serpent> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

class TeaCipher final : public LibraryBlockCipher<TeaCipher, BlockCipher64, library::Tea> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// Twofish: a key is zero-padded to 128, 192 or 256 bits, Twofish's own rule.
class TwofishCipher final : public LibraryBlockCipher<TwofishCipher, BlockCipher128, library::Twofish> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

// GOST 28147-89 with the S-boxes that Crypto++ uses.
class GostCipher final : public LibraryBlockCipher<GostCipher, BlockCipher64, library::Gost> {
 public:
  using LibraryBlockCipher::LibraryBlockCipher;
  static const CipherClass kClass;
};

}  // namespace cipher
