// The ciphers that the key set-up hands a 160-bit key, against published vectors at every key
// length each of them has, through the cipher classes.
#include <crypto++/mars.h>
#include <crypto++/serpent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "cipher/algorithms.h"
#include "cipher/block_cipher.h"
#include "cipher/known_answers.h"
#include "cipher/primitives/rijndael.h"
#include "tests/cipher/hex.h"

namespace cipher {
namespace {

using testing::Hex;

struct Vector {
  std::int32_t algorithm;  // the commands' algorithm number
  const char* key;         // all its bits are the key
  const char* plain;
  const char* cipher;
};

const Vector kVectors[] = {
    // Rijndael (16). FIPS-197, Appendix C.1 to C.3.
    {16, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {16, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {16, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
    // Gladman's Rijndael vectors for the 128-bit block at all five key lengths (FIPS-197
    // Appendix B's key and block, the key lengthened), 160 and 224 bits among them.
    {16, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160", "3243f6a8885a308d313198a2e0370734",
     "231d844639b31b412211cfe93712b880"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5", "3243f6a8885a308d313198a2e0370734",
     "f9fb29aefc384a250340d833b87ebc00"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d90", "3243f6a8885a308d313198a2e0370734",
     "8faa8fe4dee9eb17caa4797502fc9d3f"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe", "3243f6a8885a308d313198a2e0370734",
     "1a6e6c2c662e7da6501ffb62bc9e93f3"},
    // The Rijndael submission's table test, ecb_tbl.txt (as Crypto++'s TestData/rijndael.dat
    // carries it).
    {16, "00010203050607080a0b0c0d0f101112", "506812a45f08c889b97f5980038b8359", "d8f532538289ef7d06b506a4fd5be9c9"},
    {16, "00010203050607080a0b0c0d0f10111214151617191a1b1c", "2d33eef2c0430a8a9ebf45e809c40bb6",
     "dff4945e0336df4c1c56bc700eff837f"},
    {16, "00010203050607080a0b0c0d0f10111214151617191a1b1c1e1f202123242526", "834eadfccac7e1b30664b1aba44815ab",
     "1946dabf6a03a2a2c3d0b05080aed6fc"},

    // MARS (10), the revised key schedule. IBM's vectors for it (as Crypto++'s
    // TestData/marsval.dat holds them).
    {10, "00000000000000000000000000000000", "00000000000000000000000000000000", "dcc07b8dfb0738d6e30a22dfcf27e886"},
    {10, "00000000000000000000000000000000", "dcc07b8dfb0738d6e30a22dfcf27e886", "33caffbddc7f1dda0f9c15fa2f30e2ff"},
    {10, "cb14a1776abbc1cdafe7243def2cea02", "f94512a9b42d034ec4792204d708a69b", "225da2cb64b73f79069f21a5e3cb8522"},
    {10, "86edf4da31824cabef6a4637c40b0bab", "4df955ad5b398d66408d620a2b27e1a9", "a4b737340ae6d2cafd930ba97d86129f"},
    {10, "000000000000000000000000000000000000000000000000", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "97778747d60e425c2b4202599db856fb"},
    {10, "d158860838874d9500000000000000000000000000000000", "93a953a82c10411dd158860838874d95",
     "4fa0e5f64893131712f01408d233e9f7"},
    {10, "791739a58b04581a93a953a82c10411dd158860838874d95", "6761c42d3e6142d2a84fbfadb383158f",
     "f706bc0fd97e28b6f1af4e17d8755fff"},
    {10, "0000000000000000000000000000000000000000000000000000000000000000", "62e45b4cf3477f1dd65063729d9aba8f",
     "0f4b897ea014d21fbc20f1054a42f719"},
    {10, "fba167983e7aef22317ce28c02aae1a3e8e5cc3cedbea82a99dbc39ad65e7227", "1344aba4d3c44708a8a72116d4f49384",
     "458335d95ea42a9f4dccd41aecc2390d"},

    // RC6-32/20/b (15). The RC6 paper (Rivest, Robshaw, Sidney, Yin), its appendix.
    {15, "00000000000000000000000000000000", "00000000000000000000000000000000", "8fc3a53656b1f778c129df4e9848a41e"},
    {15, "0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1", "524e192f4715c6231f51f6367ea43f18"},
    {15, "000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "6cd61bcb190b30384e8a3f168690ae82"},
    {15, "0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1",
     "688329d019e505041e52e92af95291d4"},
    {15, "0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "8f5fbd0510d15fa893fa3fda6e857ec2"},
    {15, "0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe", "02132435465768798a9bacbdcedfe0f1",
     "c8241816f0d7e48920ad16a1674e5d48"},
    // RSA's AES submission, the known-answer tests of its reference code (as Bouncy Castle's RC6
    // test cites them).
    {15, "00000000000000000000000000000000", "80000000000000000000000000000000", "f71f65e7b80c0c6966fee607984b5cdf"},
    {15, "000000000000000000000000000000008000000000000000", "00000000000000000000000000000000",
     "dd04c176440bbc6686c90aee775bd368"},
    {15, "00000001000000000000000000000000", "00000000000000000000000000000000", "8a380594d7396453771a1dfbe2914c8e"},

    // Serpent (17), in the byte order of the NESSIE vectors. NESSIE, set 1, vector 0.
    {17, "80000000000000000000000000000000", "00000000000000000000000000000000", "264e5481eff42a4606abda06c0bfda3d"},
    {17, "800000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "9e274ead9b737bb21efcfca548602689"},
    {17, "8000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "a223aa1288463c0e2be38ebd825616c0"},
    // Crypto++'s TestData/serpentv.dat.
    {17, "00000000000000000000000000000000", "d29d576fcea3a3a7ed9099f29273d78e", "b2288b968ae8b08648d1ce9606fd992d"},
    {17, "ffeeddccbbaa99887766554433221100", "1032547698badcfeefcdab8967452301", "d5baa00a4bb9d8a7c981c8dc90d89d92"},
    {17, "000000000000000000000000000000000000000000000000", "d29d576fceaba3a7ed9899f2927bd78e",
     "130e353e1037c22405e8faefb2c3c3e9"},
    {17, "8899aabbccddeeffffeeddccbbaa99887766554433221100", "1032547698badcfeefcdab8967452301",
     "da860842b720802bf404a4c71034879a"},
    {17, "0000000000000000000000000000000000000000000000000000000000000000", "92074732d84e1841a013a0034c52bf50",
     "81c4eb7b8ad9a8d0f2aa5d7bd626b560"},
    {17, "00112233445566778899aabbccddeeffffeeddccbbaa99887766554433221100", "1032547698badcfeefcdab8967452301",
     "93df9a3cafe387bd999eebe393a17fca"},
};

using Block = std::array<std::uint8_t, 16>;

// A new object of the algorithm's class with keyBytes bytes of key.
std::unique_ptr<Cipher> Keyed(std::int32_t algorithm, const std::uint8_t* key, std::size_t keyBytes) {
  auto c = CipherClassForAlgorithm(algorithm)->create();
  c->SetKey(key, keyBytes == 0 ? 4 : static_cast<std::uint32_t>(keyBytes * 8), nullptr);
  return c;
}

Block Encrypt(Cipher& c, const Block& plain) {
  Block out;
  dynamic_cast<BlockCipher&>(c).EncryptBlock(plain.data(), out.data());
  return out;
}

std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

std::uint32_t RotateLeft(std::uint32_t x, std::uint32_t n) {
  n &= 31;
  return n == 0 ? x : x << n | x >> (32 - n);
}

std::uint32_t LoadLittleEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

TEST(PublishedVectors, EveryKeyLengthEnciphersAndDeciphersAsPublished) {
  for (const Vector& v : kVectors) {
    const std::vector<std::uint8_t> key = FromHex(v.key), plain = FromHex(v.plain);
    auto object = CipherClassForAlgorithm(v.algorithm)->create();
    auto& c = dynamic_cast<BlockCipher&>(*object);
    c.SetKey(key.data(), static_cast<std::uint32_t>(key.size() * 8), nullptr);
    std::vector<std::uint8_t> block(plain.size());
    c.EncryptBlock(plain.data(), block.data());
    EXPECT_EQ(Hex(block), v.cipher) << v.algorithm << ", key " << v.key;
    c.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, plain) << v.algorithm << ", key " << v.key;
  }
}

// Rijndael's block function takes keys of four to eight words and refuses any other count.
TEST(PublishedVectors, RijndaelTakesFourToEightKeyWords) {
  const std::uint8_t key[36] = {};
  rijndael::Key k;
  for (const std::size_t words : {0u, 3u, 9u})
    EXPECT_THROW(rijndael::ScheduleKey(key, words, k), std::invalid_argument);
  for (std::size_t words = 4; words <= 8; ++words) {
    rijndael::ScheduleKey(key, words, k);
    EXPECT_EQ(k.rounds, words + 6);
  }
}

// The key set-up hands these four ciphers 160 bits; each has a 160-bit key of its own, which is
// not the 192-bit key of those bits and zeros that they were once given.
TEST(PublishedVectors, A160BitKeyIsNotAZeroPadded192BitKey) {
  std::mt19937 rng(160);
  const std::vector<std::uint8_t> key = RandomBytes(rng, 20), padded = [&] {
    auto p = key;
    p.resize(24);
    return p;
  }();
  const Block plain{};
  for (const std::int32_t algorithm : {10, 15, 16, 17}) {
    EXPECT_NE(Encrypt(*Keyed(algorithm, key.data(), 20), plain), Encrypt(*Keyed(algorithm, padded.data(), 24), plain))
        << algorithm;
  }
}

// RC6-32/20/b as its paper gives it: the key schedule from b key bytes, then one block.
Block Rc6AsPublished(const std::vector<std::uint8_t>& key, const Block& plain) {
  constexpr std::size_t kRounds = 20, kTable = 2 * kRounds + 4;
  const std::size_t c = std::max<std::size_t>(1, (key.size() + 3) / 4);
  std::vector<std::uint32_t> l(c, 0);
  for (std::size_t i = key.size(); i-- > 0;) l[i / 4] = l[i / 4] << 8 | key[i];
  std::uint32_t s[kTable];
  s[0] = 0xb7e15163;
  for (std::size_t i = 1; i < kTable; ++i) s[i] = s[i - 1] + 0x9e3779b9;
  std::uint32_t a = 0, b = 0;
  for (std::size_t k = 0, i = 0, j = 0; k < 3 * std::max(c, kTable); ++k, i = (i + 1) % kTable, j = (j + 1) % c) {
    a = s[i] = RotateLeft(s[i] + a + b, 3);
    b = l[j] = RotateLeft(l[j] + a + b, a + b);
  }
  std::uint32_t w[4];
  for (int i = 0; i < 4; ++i) w[i] = LoadLittleEndian(plain.data() + 4 * i);
  w[1] += s[0];
  w[3] += s[1];
  for (std::size_t i = 1; i <= kRounds; ++i) {
    const std::uint32_t t = RotateLeft(w[1] * (2 * w[1] + 1), 5), u = RotateLeft(w[3] * (2 * w[3] + 1), 5);
    const std::uint32_t a0 = RotateLeft(w[0] ^ t, u) + s[2 * i], c0 = RotateLeft(w[2] ^ u, t) + s[2 * i + 1];
    w[0] = w[1], w[1] = c0, w[2] = w[3], w[3] = a0;
  }
  w[0] += s[2 * kRounds + 2];
  w[2] += s[2 * kRounds + 3];
  Block out;
  for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return out;
}

// No vector is published for RC6 with a 160-bit key: the class is held against the paper's
// definition, which agrees with the paper's own vectors first.
TEST(PublishedVectors, Rc6TakesEveryKeyLengthAsItsPaperDefines) {
  for (const Vector& v : kVectors) {
    if (v.algorithm != 15) continue;
    Block plain;
    const auto p = FromHex(v.plain);
    std::copy(p.begin(), p.end(), plain.begin());
    EXPECT_EQ(Hex(Rc6AsPublished(FromHex(v.key), plain)), v.cipher) << v.key;
  }
  std::mt19937 rng(6);
  for (const std::size_t b : {0u, 1u, 5u, 17u, 20u, 31u, 33u, 100u, 255u}) {
    const std::vector<std::uint8_t> key = RandomBytes(rng, b);
    Block plain;
    for (auto& x : plain) x = static_cast<std::uint8_t>(rng());
    EXPECT_EQ(Hex(Encrypt(*Keyed(15, key.data(), b), plain)), Hex(Rc6AsPublished(key, plain))) << b << " bytes";
  }
}

// Crypto++'s MARS, showing its S-box and the expanded key its keying made.
class MarsView : public CryptoPP::MARS::Encryption {
 public:
  std::array<std::uint32_t, 40> ExpandedKey() const {
    std::array<std::uint32_t, 40> k;
    std::copy_n(m_k.begin(), 40, k.begin());
    return k;
  }
  static const std::uint32_t* SBox() { return Sbox; }
};

// The revised MARS key schedule as IBM published it, from a key of n = 4 to 14 words: T is the key
// words, n, then zeros; four times a linear mix and four stirring passes, ten key words each time;
// then the multiplication key words are kept from long runs of equal bits.
std::array<std::uint32_t, 40> MarsScheduleAsPublished(const std::vector<std::uint8_t>& key) {
  const std::uint32_t* s = MarsView::SBox();
  const std::size_t n = key.size() / 4;
  std::uint32_t t[15] = {};
  for (std::size_t i = 0; i < n; ++i) t[i] = LoadLittleEndian(key.data() + 4 * i);
  t[n] = static_cast<std::uint32_t>(n);
  std::array<std::uint32_t, 40> k;
  for (std::uint32_t j = 0; j < 4; ++j) {
    for (std::uint32_t i = 0; i < 15; ++i) t[i] ^= RotateLeft(t[(i + 8) % 15] ^ t[(i + 13) % 15], 3) ^ (4 * i + j);
    for (int pass = 0; pass < 4; ++pass) {
      for (std::size_t i = 0; i < 15; ++i) t[i] = RotateLeft(t[i] + s[t[(i + 14) % 15] % 512], 9);
    }
    for (std::size_t i = 0; i < 10; ++i) k[10 * j + i] = t[4 * i % 15];
  }
  for (std::size_t i = 5; i <= 35; i += 2) {
    // Bit l of the mask is set where w's bit l lies inside a run of ten or more equal bits, not
    // at its ends, and 2 <= l <= 30.
    const std::uint32_t w = k[i] | 3;
    const auto bit = [w](int l) { return w >> l & 1; };
    std::uint32_t mask = 0;
    for (int l = 2; l <= 30; ++l) {
      if (bit(l - 1) != bit(l) || bit(l + 1) != bit(l)) continue;
      int low = l, high = l;
      while (low > 0 && bit(low - 1) == bit(l)) --low;
      while (high < 31 && bit(high + 1) == bit(l)) ++high;
      if (high - low + 1 >= 10) mask |= 1u << l;
    }
    k[i] = w ^ (RotateLeft(s[265 + (k[i] & 3)], k[i - 1]) & mask);
  }
  return k;
}

// No vector is published for MARS with a 160-bit key. Crypto++'s lower-level keying, which the
// class uses, builds the published schedule for every key of whole words (the vectors above
// check its block function), and the class enciphers with it.
TEST(PublishedVectors, MarsTakesEveryKeyOfWholeWordsAsItsScheduleDefines) {
  std::mt19937 rng(10);
  for (std::size_t n = 4; n <= 14; ++n) {
    const std::vector<std::uint8_t> key = RandomBytes(rng, 4 * n);
    MarsView library;
    library.UncheckedSetKey(key.data(), static_cast<unsigned int>(key.size()), CryptoPP::g_nullNameValuePairs);
    EXPECT_EQ(library.ExpandedKey(), MarsScheduleAsPublished(key)) << n << " words";
    Block plain, expected;
    for (auto& x : plain) x = static_cast<std::uint8_t>(rng());
    library.ProcessBlock(plain.data(), expected.data());
    EXPECT_EQ(Encrypt(*Keyed(10, key.data(), key.size()), plain), expected) << n << " words";
  }
}

// No vector is published for Serpent with a 160-bit key. The class pads a short key by Serpent's
// rule itself; Crypto++'s own key schedule, given the short key through its lower-level keying,
// pads it by its own code.
TEST(PublishedVectors, SerpentPadsAShortKeyByItsOwnRule) {
  std::mt19937 rng(17);
  for (const std::size_t bytes : {1u, 5u, 16u, 20u, 24u, 31u, 32u}) {
    const std::vector<std::uint8_t> key = RandomBytes(rng, bytes);
    CryptoPP::Serpent::Encryption library;
    library.UncheckedSetKey(key.data(), static_cast<unsigned int>(bytes), CryptoPP::g_nullNameValuePairs);
    Block plain, expected;
    for (auto& x : plain) x = static_cast<std::uint8_t>(rng());
    library.ProcessBlock(plain.data(), expected.data());
    EXPECT_EQ(Encrypt(*Keyed(17, key.data(), bytes), plain), expected) << bytes << " bytes";
  }
}

}  // namespace
}  // namespace cipher
