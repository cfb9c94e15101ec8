// The known-answer tests behind the cipher classes' self-checks: published vectors, each with its
// source, and a round trip for the classes that check no vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cipher {

// The key of keyBits bits, a plain block and the published cipher block, in hexadecimal.
struct KnownAnswer {
  const char* keyHex;
  std::uint32_t keyBits;
  const char* plainHex;
  const char* cipherHex;
};

// The classic worked example of DES (Grabbe, "The DES Algorithm Illustrated").
inline constexpr KnownAnswer kDesVector{"133457799bbcdff1", 64, "0123456789abcdef", "85e813540f0ab405"};
// Schneier's Blowfish vectors: the zero key and block.
inline constexpr KnownAnswer kBlowfishVector{"0000000000000000", 64, "0000000000000000", "4ef997456198dd78"};
// FIPS-197, Appendix C.1.
inline constexpr KnownAnswer kRijndaelVector{"000102030405060708090a0b0c0d0e0f", 128,
                                             "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"};
// Rijndael with a 160-bit key: Gladman's Rijndael test vectors (the key and block of FIPS-197,
// Appendix B, at every key length of Rijndael).
inline constexpr KnownAnswer kRijndael160Vector{"2b7e151628aed2a6abf7158809cf4f3c762e7160", 160,
                                                "3243f6a8885a308d313198a2e0370734", "231d844639b31b412211cfe93712b880"};
// MARS: IBM's vectors for its revised key schedule (as Crypto++'s TestData/marsval.dat holds them).
inline constexpr KnownAnswer kMarsVector{"cb14a1776abbc1cdafe7243def2cea02", 128, "f94512a9b42d034ec4792204d708a69b",
                                         "225da2cb64b73f79069f21a5e3cb8522"};
// RC6: the RC6 paper's (Rivest, Robshaw, Sidney, Yin) second vector.
inline constexpr KnownAnswer kRc6Vector{"0123456789abcdef0112233445566778", 128, "02132435465768798a9bacbdcedfe0f1",
                                        "524e192f4715c6231f51f6367ea43f18"};
// Serpent: NESSIE's first vector of set 1 for 128-bit keys.
inline constexpr KnownAnswer kSerpentVector{"80000000000000000000000000000000", 128, "00000000000000000000000000000000",
                                            "264e5481eff42a4606abda06c0bfda3d"};
// RFC 2994's example data.
inline constexpr KnownAnswer kMisty1Vector{"00112233445566778899aabbccddeeff", 128, "0123456789abcdef",
                                           "8b1da5f56ab3d07c"};
// Kwan's ICE paper: one triplet for each of ICE, Thin-ICE and ICE-2.
inline constexpr KnownAnswer kIceVector{"deadbeef01234567", 64, "fedcba9876543210", "7d6ef1ef30d47a96"};
inline constexpr KnownAnswer kThinIceVector{"deadbeef01234567", 64, "fedcba9876543210", "de240d83a00a9cc0"};
inline constexpr KnownAnswer kIce2Vector{"00112233445566778899aabbccddeeff", 128, "fedcba9876543210",
                                         "f94840d86972f21c"};

// The bytes of a text of hexadecimal digits.
std::vector<std::uint8_t> FromHex(const char* hex);

// Enciphers the known answer's block with a new object of class C and deciphers it back.
template <class C>
bool CheckKnownAnswer(const KnownAnswer& v) {
  const auto key = FromHex(v.keyHex), plain = FromHex(v.plainHex), expected = FromHex(v.cipherHex);
  C c;
  c.SetKey(key.data(), v.keyBits, nullptr);
  std::vector<std::uint8_t> block(plain.size());
  c.EncryptBlock(plain.data(), block.data());
  if (block != expected) return false;
  c.DecryptBlock(block.data(), block.data());
  return block == plain;
}

// For a class without a published vector: a block enciphers into another block and deciphers
// back, under a key of the length the key set-up gives the class.
template <class C>
bool RoundTripCheck() {
  std::uint8_t key[20], plain[16], block[16];
  for (int i = 0; i < 20; ++i) key[i] = static_cast<std::uint8_t>(i * 17 + 1);
  for (int i = 0; i < 16; ++i) plain[i] = static_cast<std::uint8_t>(i);
  C c;
  const auto bits = static_cast<std::uint32_t>(std::min(C::kClass.maxKeyBits, 160));
  c.SetKey(key, bits, nullptr);
  const auto n = static_cast<std::size_t>(C::kClass.blockBits / 8);
  c.EncryptBlock(plain, block);
  if (std::equal(plain, plain + n, block)) return false;
  c.DecryptBlock(block, block);
  return std::equal(plain, plain + n, block);
}

}  // namespace cipher
