#include <crypto++/aes.h>
#include <crypto++/cast.h>
#include <crypto++/modes.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>

#include "cipher/base64.h"
#include "cipher/cast128_cipher.h"
#include "cipher/library_ciphers.h"
#include "cipher/rijndael_cipher.h"
#include "tests/cipher/cast128_view.h"

namespace cipher {
namespace {

using Block = std::array<std::uint8_t, 8>;

using ChainView = testing::Cast128View;

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Chaining, NewAndWipedObjectsHoldNoKeyMaterial) {
  ChainView c;
  const Block ff = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  auto expectWiped = [&](const char* when) {
    EXPECT_FALSE(c.HasKey()) << when;
    EXPECT_EQ(c.Start(), ff) << when;
    EXPECT_EQ(c.Value(), ff) << when;
    for (auto w : c.Subkeys()) EXPECT_EQ(w, 0xFFFFFFFFu) << when;
    EXPECT_EQ(c.RoundCount(), 0u) << when;
  };
  expectWiped("new");
  EXPECT_EQ(c.CipherMode(), ModeCbc);
  c.SetKeyFromText("key", Sha1Hash::kClass);
  c.EncryptToText("abc");
  c.Wipe();
  expectWiped("wiped");
}

// Runs operation number index of a list and expects it to refuse for want of a key.
void ExpectRefusedWithoutKey(const std::function<void()>& operation, std::size_t index) {
  try {
    operation();
    ADD_FAILURE() << "operation " << index << " ran without a key";
  } catch (const BlockCipherError& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized") << index;
  }
}

TEST(Chaining, EveryChainOperationRefusesAnObjectWithoutKey) {
  ChainView c;
  std::uint8_t buf[16] = {};
  const std::function<void()> operations[] = {
      [&] { c.RestartChain(); },
      [&] { c.ChangeIV(buf); },
      [&] { c.ReadChainValue(buf); },
      [&] { c.EncryptFeedback8(buf, buf, 0); },
      [&] { c.DecryptFeedback8(buf, buf, 0); },
      [&] { c.EncryptFeedback8(buf, buf, 4); },
      [&] { c.EncryptBlock(buf, buf); },
      [&] { c.DecryptBlock(buf, buf); },
      [&] { c.EncryptToText(""); },
      [&] { c.DecryptFromText(""); },
      [&] { c.DecryptFromText("QUJD"); },
      [&] { c.EncryptCbc(buf, buf, 8); },
      [&] { c.EncryptCtr(buf, buf, 8); },
  };
  for (std::size_t i = 0; i < std::size(operations); ++i) {
    ExpectRefusedWithoutKey(operations[i], i);
    EXPECT_EQ(buf[0], 0) << "no byte touched by operation " << i;
  }
}

// Leaves bytes other than zero on the stack below the caller, where the buffers of its next call lie.
[[gnu::noinline]] void FillStack() {
  volatile std::uint8_t junk[4096];
  for (auto& j : junk) j = 0xA5;
}

// The base class has no block function and its feedback writes nothing. Its text operations
// still refuse an object without a key, and with a key they give zero bytes for what the
// feedback did not write, never what happened to lie in memory.
TEST(Chaining, BaseBlockCipherRefusesWithoutKeyAndGivesNoStrayBytes) {
  BlockCipher c;
  const std::function<void()> operations[] = {
      [&] { c.EncryptToText("abc"); },
      [&] { c.EncryptToText(""); },
      [&] { c.DecryptFromText("QUJD"); },
  };
  for (std::size_t i = 0; i < std::size(operations); ++i) ExpectRefusedWithoutKey(operations[i], i);
  const std::uint8_t key[4] = {1, 2, 3, 4};
  c.SetKey(key, 32, nullptr);
  FillStack();
  EXPECT_EQ(c.EncryptToText(std::string(300, 'x')), std::string(400, 'A'));
  EXPECT_EQ(c.DecryptFromText("QUJD"), "ABC");
}

TEST(Chaining, KeyWithoutIvStartsAtTheEncryptionOfTheZeroBlock) {
  ChainView c;
  c.SetKeyFromText("key", Sha1Hash::kClass);
  Block zero{}, iv;
  c.EncryptBlock(zero.data(), iv.data());
  EXPECT_EQ(c.Start(), iv);
  Block read;
  c.ReadChainValue(read.data());
  EXPECT_EQ(read, iv);

  // After three bytes: bytes 3..7 of the IV, then the three cipher bytes.
  const std::string text = c.EncryptToText("abc");
  const std::string cipherBytes = FromBase64Text(text);
  c.ReadChainValue(read.data());
  const Block expected = {iv[3],
                          iv[4],
                          iv[5],
                          iv[6],
                          iv[7],
                          static_cast<std::uint8_t>(cipherBytes[0]),
                          static_cast<std::uint8_t>(cipherBytes[1]),
                          static_cast<std::uint8_t>(cipherBytes[2])};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(c.Start(), iv) << "the IV stays";

  // After eight bytes or more: the last eight cipher bytes.
  const std::string more = FromBase64Text(c.EncryptToText("0123456789"));
  c.ReadChainValue(read.data());
  EXPECT_EQ(std::string(read.begin(), read.end()), more.substr(2));
}

TEST(Chaining, GivenIvIsUsedUnchangedAndChangeIvRestarts) {
  const Block iv = {1, 2, 3, 4, 5, 6, 7, 8};
  const Block other = {9, 9, 9, 9, 9, 9, 9, 9};
  std::uint8_t key[16] = {};
  ChainView c;
  c.SetKey(key, 128, iv.data());
  EXPECT_EQ(c.Start(), iv);
  EXPECT_EQ(c.Value(), iv);
  c.EncryptToText("xyz");
  c.ChangeIV(other.data());
  EXPECT_EQ(c.Start(), other);
  EXPECT_EQ(c.Value(), other);
}

TEST(Chaining, EmptyInputGivesEmptyOutputAndLeavesTheChain) {
  ChainView c;
  c.SetKeyFromText("key", Sha1Hash::kClass);
  c.EncryptToText("q");
  const Block before = c.Value();
  EXPECT_EQ(c.EncryptToText(""), "");
  EXPECT_EQ(c.DecryptFromText(""), "");
  EXPECT_EQ(c.DecryptFromText("QU"), "") << "fewer than four characters decode to nothing";
  EXPECT_EQ(c.Value(), before);
}

TEST(Chaining, ChainContinuesAcrossCallsUntilRestarted) {
  Cast128Cipher a, b;
  a.SetKeyFromText("key", Sha1Hash::kClass);
  b.SetKeyFromText("key", Sha1Hash::kClass);
  const std::string first = a.EncryptToText("same input");
  EXPECT_NE(a.EncryptToText("same input"), first);
  a.RestartChain();
  EXPECT_EQ(a.EncryptToText("same input"), first);
  EXPECT_EQ(b.EncryptToText("same input"), first);
}

TEST(Chaining, DeciphersWhatAnotherObjectWithTheSameKeyEnciphered) {
  std::mt19937 rng(11);
  for (std::size_t n : {1u, 2u, 7u, 8u, 9u, 255u, 256u, 257u, 1000u}) {
    std::string plain = RandomBytes(rng, n);
    plain[0] = '\0';
    Cast128Cipher a, b;
    a.SetKeyFromText("key text", Sha1Hash::kClass);
    b.SetKeyFromText("key text", Sha1Hash::kClass);
    EXPECT_EQ(b.DecryptFromText(a.EncryptToText(plain)), plain) << n;
  }
}

TEST(Chaining, CipherBytesDependOnlyOnThePlainBytesBeforeThem) {
  const std::string x = "common prefix, then X and more";
  const std::string y = "common prefix, then Y and more";
  const std::size_t k = x.find('X');
  Cast128Cipher a, b;
  a.SetKeyFromText("key", Sha1Hash::kClass);
  b.SetKeyFromText("key", Sha1Hash::kClass);
  const std::string cx = FromBase64Text(a.EncryptToText(x));
  const std::string cy = FromBase64Text(b.EncryptToText(y));
  EXPECT_EQ(cx.substr(0, k), cy.substr(0, k));
  EXPECT_NE(cx[k], cy[k]);
  for (std::size_t i = k + 1; i < cx.size(); ++i) {
    EXPECT_NE(cx[i], cy[i]) << "the cipher bytes feed back, so they differ from byte " << k << " on, at " << i;
  }
}

TEST(Chaining, FlippedCipherBitsFlipThePlainByteAndGarbleTheNextEight) {
  std::mt19937 rng(5);
  const std::string plain = RandomBytes(rng, 40);
  Cast128Cipher a;
  a.SetKeyFromText("key", Sha1Hash::kClass);
  std::string c = FromBase64Text(a.EncryptToText(plain));
  const std::size_t at = 10;
  const std::uint8_t flip = 0x21;
  c[at] = static_cast<char>(c[at] ^ flip);
  Cast128Cipher b;
  b.SetKeyFromText("key", Sha1Hash::kClass);
  const std::string p = b.DecryptFromText(ToBase64Text(c));
  ASSERT_EQ(p.size(), plain.size());
  EXPECT_EQ(p.substr(0, at), plain.substr(0, at));
  EXPECT_EQ(static_cast<std::uint8_t>(p[at] ^ plain[at]), flip);
  for (std::size_t i = at + 1; i <= at + 8; ++i) EXPECT_NE(p[i], plain[i]) << "byte " << i << " is garbled";
  EXPECT_EQ(p.substr(at + 9), plain.substr(at + 9)) << "from the ninth byte after on, deciphering is right";
}

TEST(Chaining, ChainingModeLeavesTheTextOperationsAlone) {
  Cast128Cipher reference;
  reference.SetKeyFromText("key", Sha1Hash::kClass);
  const std::string expected = reference.EncryptToText("some field");
  for (int mode = 0; mode < 256; mode += 51) {
    Cast128Cipher c;
    c.SetCipherMode(static_cast<ChainingMode>(mode));
    c.SetKeyFromText("key", Sha1Hash::kClass);
    EXPECT_EQ(c.EncryptToText("some field"), expected) << mode;
    c.RestartChain();
    EXPECT_EQ(c.DecryptFromText(expected), "some field") << mode;
  }
}

// The chaining modes of EncryptBytes and DecryptBytes against Crypto++'s, over whole blocks,
// for a 64-bit and a 128-bit block cipher.
template <class Ours, class Theirs>
void CompareModes(std::size_t keyBytes, std::size_t blockBytes) {
  std::mt19937 rng(3);
  const std::string key = RandomBytes(rng, keyBytes), iv = RandomBytes(rng, blockBytes);
  const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
  const auto* v = reinterpret_cast<const std::uint8_t*>(iv.data());
  const std::string plain = RandomBytes(rng, blockBytes * 5);
  const auto* p = reinterpret_cast<const std::uint8_t*>(plain.data());

  auto theirs = [&](CryptoPP::SymmetricCipher&& mode) {
    std::string out(plain.size(), '\0');
    mode.ProcessData(reinterpret_cast<std::uint8_t*>(out.data()), p, plain.size());
    return out;
  };
  struct Case {
    ChainingMode mode;
    std::string expected;
  };
  const Case cases[] = {
      {ModeCbc, theirs(typename CryptoPP::CBC_Mode<Theirs>::Encryption(k, keyBytes, v))},
      {ModeCfb8, theirs(typename CryptoPP::CFB_Mode<Theirs>::Encryption(k, keyBytes, v, 1))},
      {ModeCfbBlock, theirs(typename CryptoPP::CFB_Mode<Theirs>::Encryption(k, keyBytes, v))},
      {ModeOfb, theirs(typename CryptoPP::OFB_Mode<Theirs>::Encryption(k, keyBytes, v))},
      {ModeCtr, theirs(typename CryptoPP::CTR_Mode<Theirs>::Encryption(k, keyBytes, v))},
  };
  for (const auto& c : cases) {
    Ours enc, dec;
    enc.SetCipherMode(c.mode);
    dec.SetCipherMode(c.mode);
    enc.SetKey(k, static_cast<std::uint32_t>(keyBytes * 8), v);
    dec.SetKey(k, static_cast<std::uint32_t>(keyBytes * 8), v);
    std::string out(plain.size(), '\0');
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    // In two calls, so that the chain carries over.
    enc.EncryptBytes(p, o, blockBytes * 2);
    enc.EncryptBytes(p + blockBytes * 2, o + blockBytes * 2, blockBytes * 3);
    EXPECT_EQ(out, c.expected) << "mode " << int(c.mode);
    dec.DecryptBytes(o, o, out.size());
    EXPECT_EQ(out, plain) << "mode " << int(c.mode);
  }
}

TEST(Chaining, ModesMatchCryptoPlusPlus) {
  CompareModes<Cast128Cipher, CryptoPP::CAST128>(16, 8);
  CompareModes<RijndaelCipher, CryptoPP::AES>(16, 16);
}

// In the modes over whole blocks, each block takes one block operation, and the empty tail behind
// them none. (CFB-8 takes one for every byte.)
TEST(Chaining, ModesOverWholeBlocksTakeOneBlockOperationPerBlock) {
  struct Counting : Cast128Cipher {
    int encryptions = 0, decryptions = 0;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
      ++encryptions;
      Cast128Cipher::EncryptBlock(in, out);
    }
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
      ++decryptions;
      Cast128Cipher::DecryptBlock(in, out);
    }
  };
  std::uint8_t data[24] = {};
  for (const int mode : {ModeCbc, ModeCfbBlock, ModeOfb, ModeCtr}) {
    for (const bool decrypt : {false, true}) {
      Counting c;
      c.SetCipherMode(static_cast<ChainingMode>(mode));
      c.SetKeyFromText("key", Sha1Hash::kClass);
      c.encryptions = 0;
      decrypt ? c.DecryptBytes(data, data, sizeof data) : c.EncryptBytes(data, data, sizeof data);
      EXPECT_EQ(c.encryptions + c.decryptions, 3) << "mode " << mode << (decrypt ? ", deciphering" : "");
    }
  }
}

TEST(Chaining, ModesHandleTrailingPartialBlocks) {
  for (int mode = ModeCbc; mode <= ModeCtr; ++mode) {
    std::mt19937 rng(static_cast<unsigned>(mode));
    const std::string plain = RandomBytes(rng, 21);
    Cast128Cipher enc, dec;
    enc.SetCipherMode(static_cast<ChainingMode>(mode));
    dec.SetCipherMode(static_cast<ChainingMode>(mode));
    enc.SetKeyFromText("key", Sha1Hash::kClass);
    dec.SetKeyFromText("key", Sha1Hash::kClass);
    std::string out(plain.size(), '\0');
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    enc.EncryptBytes(reinterpret_cast<const std::uint8_t*>(plain.data()), o, out.size());
    EXPECT_NE(out.substr(16), plain.substr(16)) << mode;
    dec.DecryptBytes(o, o, out.size());
    EXPECT_EQ(out, plain) << mode;
  }
}

}  // namespace
}  // namespace cipher
