#include "cipher/algorithms.h"

#include <crypto++/aes.h>
#include <crypto++/des.h>
#include <crypto++/sha.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cipher/base64.h"
#include "cipher/cast128_cipher.h"
#include "cipher/library_ciphers.h"
#include "cipher/rijndael_cipher.h"
#include "tests/cipher/hex.h"
#include "cipher/rc4_cipher.h"

namespace cipher {
namespace {

struct Algorithm {
  std::int32_t number;
  std::string_view name;
  std::int32_t blockBits;  // -1 for the stream cipher
  std::int32_t keyBits;    // what the key set-up takes from a SHA-1 digest
};

const Algorithm kAlgorithms[] = {
    {1, "Blowfish", 64, 160},  {2, "Cast128", 64, 128}, {3, "Cast256", 128, 160},  {4, "DES", 64, 64},
    {5, "3DES", 64, 160},      {6, "Ice", 64, 64},      {7, "Thin Ice", 64, 64},   {8, "Ice2", 64, 128},
    {9, "IDEA", 64, 128},      {10, "Mars", 128, 160},  {11, "Misty1", 64, 128},   {12, "RC2", 64, 160},
    {13, "RC4", -1, 160},      {14, "RC5", 64, 160},    {15, "RC6", 128, 160},     {16, "Rijndael", 128, 160},
    {17, "Serpent", 128, 160}, {18, "Tea", 64, 128},    {19, "Twofish", 128, 160}, {20, "Gost", 64, 160},
};

TEST(Algorithms, NumbersOneToTwentySelectTheirClasses) {
  for (const auto& a : kAlgorithms) {
    const CipherClass* cls = CipherClassForAlgorithm(a.number);
    ASSERT_NE(cls, nullptr) << a.number;
    EXPECT_EQ(cls->algorithmName, a.name);
    EXPECT_EQ(cls->blockBits, a.blockBits) << a.name;
    EXPECT_EQ(std::min(cls->maxKeyBits, 160), a.keyBits) << a.name;
    EXPECT_EQ(cls->maxKeyBits % 8, 0) << a.name;
    EXPECT_TRUE(cls->selfCheck()) << a.name;
    const auto object = cls->create();
    EXPECT_EQ(&object->GetClass(), cls);
    EXPECT_FALSE(object->HasKey());
  }
  for (std::int32_t n : {0, -1, 21, 31, INT32_MIN, INT32_MAX}) EXPECT_EQ(CipherClassForAlgorithm(n), nullptr) << n;
}

TEST(Algorithms, EveryAlgorithmDeciphersWhatItEnciphered) {
  std::mt19937 rng(9);
  for (const auto& a : kAlgorithms) {
    const CipherClass* cls = CipherClassForAlgorithm(a.number);
    for (std::size_t n : {1u, 5u, 8u, 17u, 64u, 300u}) {
      std::string bytes(n, '\0');
      for (auto& b : bytes) b = static_cast<char>(rng() % 5 == 0 ? 0 : rng());
      for (const char* key : {"", "12345.6789012"}) {
        auto enc = cls->create(), dec = cls->create();
        enc->SetKeyFromText(key, Sha1Hash::kClass);
        dec->SetKeyFromText(key, Sha1Hash::kClass);
        const std::string text = enc->EncryptToText(bytes);
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        EXPECT_NE(FromBase64Text(text), bytes) << a.name;
        EXPECT_EQ(dec->DecryptFromText(text), bytes) << a.name << " " << n;
      }
    }
  }
}

TEST(Algorithms, BlockCiphersChainFromTheEncryptedZeroBlock) {
  for (const auto& a : kAlgorithms) {
    if (a.blockBits < 0) continue;
    auto object = CipherClassForAlgorithm(a.number)->create();
    auto& c = dynamic_cast<BlockCipher&>(*object);
    c.SetKeyFromText("key", Sha1Hash::kClass);
    std::uint8_t zero[16] = {}, iv[16], chain[16];
    c.EncryptBlock(zero, iv);
    c.ReadChainValue(chain);
    EXPECT_TRUE(std::equal(iv, iv + a.blockBits / 8, chain)) << a.name;
  }
}

TEST(Algorithms, StreamCipherRefusesWithoutKey) {
  Rc4Cipher c;
  EXPECT_THROW(c.EncryptToText("abc"), CipherError);
  c.SetKeyFromText("k", Sha1Hash::kClass);
  c.Wipe();
  EXPECT_THROW(c.DecryptFromText("QUJD"), CipherError);
}

// Where the cipher has no key of the length given, it is zero-padded to one it has; where it has
// one, nothing is padded.
TEST(Algorithms, ShortKeysArePaddedWithZerosToALengthTheBlockFunctionTakes) {
  std::uint8_t key[24] = {};
  for (int i = 0; i < 20; ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  const std::uint8_t plain[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::uint8_t ours[16], theirs[16];

  // 160 bits for Triple DES: 20 key bytes and 4 zero bytes.
  TripleDesCipher tdes;
  tdes.SetKey(key, 160, nullptr);
  tdes.EncryptBlock(plain, ours);
  CryptoPP::DES_EDE3::Encryption(key, 24).ProcessBlock(plain, theirs);
  EXPECT_TRUE(std::equal(ours, ours + 8, theirs));

  // 160 bits for Rijndael: its own key of five words and 11 rounds (Gladman's published vector),
  // not the 192-bit key of those bits and eight zero bytes.
  const std::uint8_t rijndaelKey[24] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7,
                                        0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c, 0x76, 0x2e, 0x71, 0x60};
  const std::uint8_t rijndaelPlain[16] = {0x32, 0x43, 0xf6, 0xa8, 0x88, 0x5a, 0x30, 0x8d,
                                          0x31, 0x31, 0x98, 0xa2, 0xe0, 0x37, 0x07, 0x34};
  RijndaelCipher rijndael;
  rijndael.SetKey(rijndaelKey, 160, nullptr);
  rijndael.EncryptBlock(rijndaelPlain, ours);
  EXPECT_EQ(testing::Hex(ours, 16), "231d844639b31b412211cfe93712b880");
  CryptoPP::AES::Encryption(rijndaelKey, 24).ProcessBlock(rijndaelPlain, theirs);
  EXPECT_FALSE(std::equal(ours, ours + 16, theirs));

  // 8 bits for DES: one key byte and seven zero bytes.
  std::uint8_t one[8] = {key[0]};
  DesCipher des;
  des.SetKey(key, 8, nullptr);
  des.EncryptBlock(plain, ours);
  CryptoPP::DES::Encryption(one, 8).ProcessBlock(plain, theirs);
  EXPECT_TRUE(std::equal(ours, ours + 8, theirs));
}

TEST(Algorithms, LongestKeyOfEachClassIsAcceptedAndOneStepMoreIsNot) {
  std::uint8_t key[256] = {};
  for (const auto& a : kAlgorithms) {
    const CipherClass* cls = CipherClassForAlgorithm(a.number);
    auto c = cls->create();
    const auto longest = static_cast<std::uint32_t>(cls->maxKeyBits);
    EXPECT_NO_THROW(c->SetKey(key, longest, nullptr)) << a.name;
    EXPECT_TRUE(c->HasKey());
    EXPECT_THROW(c->SetKey(key, longest + 4, nullptr), CipherError) << a.name;
    EXPECT_FALSE(c->HasKey());
  }
}

// ScheduleKey is public: called directly, it meets no size check of SetKey's. A key longer than
// the block function takes is refused before it is copied anywhere (under AddressSanitizer a copy
// into a fixed buffer would show); CAST-128's schedule reads no more than its 16 bytes.
TEST(Algorithms, ScheduleKeyRefusesKeysLongerThanTheBlockFunctionTakes) {
  static const std::uint8_t key[1024] = {};
  for (const auto& a : kAlgorithms) {
    if (a.blockBits < 0) continue;
    const CipherClass* cls = CipherClassForAlgorithm(a.number);
    auto object = cls->create();
    auto& c = dynamic_cast<BlockCipher&>(*object);
    for (std::uint32_t bits : {4096u, 8192u}) {
      if (a.number == 2) {
        EXPECT_NO_THROW(c.ScheduleKey(key, bits));
        continue;
      }
      try {
        c.ScheduleKey(key, bits);
        ADD_FAILURE() << a.name << ": " << bits << " bits scheduled";
      } catch (const CipherError& e) {
        EXPECT_STREQ(e.what(), "Invalid key size") << a.name;
      }
    }
    // The longest key the class takes still schedules.
    EXPECT_NO_THROW(c.ScheduleKey(key, static_cast<std::uint32_t>(cls->maxKeyBits))) << a.name;
  }
}

}  // namespace
}  // namespace cipher
