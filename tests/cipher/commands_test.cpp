#include "cipher/commands.h"

#include <crypto++/base64.h>
#include <crypto++/cast.h>
#include <crypto++/filters.h>
#include <crypto++/mars.h>
#include <crypto++/modes.h>
#include <crypto++/rc6.h>
#include <crypto++/serpent.h>
#include <crypto++/sha.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cipher/primitives/rijndael.h"

namespace cipher {
namespace {

// Code page 936 bytes of a UTF-8 text, converted by glibc.
std::string Gbk(const std::string& utf8) {
  iconv_t cd = iconv_open("CP936", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  EXPECT_NE(r, static_cast<std::size_t>(-1)) << utf8;
  out.resize(out.size() - outLeft);
  return out;
}

// The run time's side, for the tests: the notify function allocates with malloc and counts.
struct TestHost {
  static inline int allocations = 0;
  static inline std::intptr_t lastSize = 0;
  static std::intptr_t Notify(std::int32_t code, std::intptr_t first, std::intptr_t) {
    if (code != kNotifyAllocate) return 0;
    ++allocations;
    lastSize = first;
    return reinterpret_cast<std::intptr_t>(std::malloc(static_cast<std::size_t>(first)));
  }
};

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    ReceiveHostNotify(kNotifyRegisterHost, reinterpret_cast<std::intptr_t>(&TestHost::Notify), 0);
    TestHost::allocations = 0;
  }
};

// A byte set in the run time's form: 1, the count, the bytes.
std::vector<std::uint8_t> ByteSetBlock(const std::string& bytes) {
  std::vector<std::uint8_t> block(8 + bytes.size());
  const std::int32_t header[2] = {1, static_cast<std::int32_t>(bytes.size())};
  std::memcpy(block.data(), header, 8);
  std::memcpy(block.data() + 8, bytes.data(), bytes.size());
  return block;
}

// Calls a command as the generator does: a zeroed result record and three arguments. Returns
// the result record; the block it names is freed by the caller.
ResultRecord Call(std::size_t entry, const ArgumentRecord& first, const char* key, std::int32_t algorithm) {
  ResultRecord result{};
  const ArgumentRecord args[3] = {first, TextArgument(key), IntegerArgument(algorithm)};
  CommandEntries()[entry](&result, 3, args);
  return result;
}

// encodebin: the text, or "" for the empty result.
std::string Encode(const std::string& bytes, const char* key, std::int32_t algorithm = 2) {
  const auto block = ByteSetBlock(bytes);
  const ResultRecord r = Call(kEncodeCommand, ByteSetArgument(block.data()), key, algorithm);
  EXPECT_EQ(r.typeCode, 0u) << "a result never writes the type code";
  auto* text = const_cast<char*>(static_cast<const char*>(AddressValue(r)));
  if (text == nullptr) return "";
  std::string s(text);
  std::free(text);
  return s;
}

// decodebin: the bytes, with whether a block came back.
std::string Decode(const std::string& text, const char* key, std::int32_t algorithm = 2, bool* gotBlock = nullptr) {
  const ResultRecord r = Call(kDecodeCommand, TextArgument(text.c_str()), key, algorithm);
  EXPECT_EQ(r.typeCode, 0u);
  auto* block = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(AddressValue(r)));
  if (gotBlock) *gotBlock = block != nullptr;
  if (block == nullptr) return "";
  std::int32_t count = 0;
  const std::uint8_t* bytes = ReadByteSetArgument(block, count);
  std::string s(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
  std::free(block);
  return s;
}

TEST_F(Commands, TableDescribesEncodeAndDecodeExactly) {
  const auto descriptions = CommandDescriptions();
  ASSERT_EQ(descriptions.size(), 18u);
  ASSERT_EQ(CommandEntries().size(), 18u);
  const std::string list =
      Gbk("#加解密_Blowfish 值：1,#加解密_Cast128 值：2,#加解密_Cast256 值：3,#加解密_DES  值：4,#加解密_3DES  值：5,"
          "#加解密_Ice  值：6,#加解密_ThinIce  值：7,#加解密_Ice2  值：8,#加解密_IDEA 值：9,#加解密_MARS  值：10,"
          "#加解密_Misty1  值：11,#加解密_RC2  值：12,#加解密_RC4  值：13,#加解密_RC5  值：14,#加解密_RC6  值：15,"
          "#加解密_Rijndael_AES 值：16,#加解密_Serpent  值：17,#加解密_TEA  值：18,#加解密_Twofish  值：19,"
          "#加解密_gost  值：20.");

  const CommandDescription& encode = descriptions[4];
  EXPECT_EQ(std::string(encode.name), Gbk("数据加密"));
  EXPECT_STREQ(encode.englishName, "encodebin");
  EXPECT_EQ(std::string(encode.explanation),
            Gbk("对字节集进行相应算法方式加密，返回经base64变换后的文本。失败返回空文本！加密算法常量为：") + list);
  EXPECT_EQ(encode.resultType, 0x80000004u);
  ASSERT_EQ(encode.arguments.size(), 3u);
  EXPECT_EQ(std::string(encode.arguments[0].name), Gbk("欲进行加密的字节集"));
  EXPECT_EQ(encode.arguments[0].type, 0x80000005u);
  EXPECT_EQ(std::string(encode.arguments[1].name), Gbk("密码"));
  EXPECT_EQ(encode.arguments[1].type, 0x80000004u);
  EXPECT_EQ(std::string(encode.arguments[2].name), Gbk("算法"));
  EXPECT_EQ(encode.arguments[2].type, 0x80000301u);

  const CommandDescription& decode = descriptions[5];
  EXPECT_EQ(std::string(decode.name), Gbk("数据解密"));
  EXPECT_STREQ(decode.englishName, "decodebin");
  EXPECT_EQ(std::string(decode.explanation), Gbk("对［数据加密］返回的经base64变换后的文本进行相应算法解密，返回原字节"
                                                 "集。失败返回空字节集！加密算法常量为：") +
                                                 list);
  EXPECT_EQ(decode.resultType, 0x80000005u);
  ASSERT_EQ(decode.arguments.size(), 3u);
  EXPECT_EQ(std::string(decode.arguments[0].name), Gbk("欲进行解密的文本"));
  EXPECT_EQ(decode.arguments[0].type, 0x80000004u);
  EXPECT_EQ(std::string(decode.arguments[1].name), Gbk("密码"));
  EXPECT_EQ(std::string(decode.arguments[2].name), Gbk("算法"));
  EXPECT_EQ(decode.arguments[2].type, 0x80000301u);

  EXPECT_EQ(CommandEntries()[4], &encodebin);
  EXPECT_EQ(CommandEntries()[5], &decodebin);
  // The reserved entries can be called and write nothing.
  for (std::size_t i : {0u, 3u, 6u, 17u}) {
    EXPECT_STREQ(descriptions[i].englishName, "");
    ResultRecord r{};
    CommandEntries()[i](&r, 0, nullptr);
    EXPECT_EQ(AddressValue(r), nullptr);
  }
}

TEST_F(Commands, ConstantsNameTheAlgorithmsAndDigests) {
  const auto constants = Constants();
  ASSERT_EQ(constants.size(), 31u);
  const char* english[] = {"Blowfish",  "Cast128", "Cast256", "DES",    "_3DES",  "Ice",   "ThinIce", "Ice2",
                           "IDEA",      "MARS",    "Misty1",  "RC2",    "RC4",    "RC5",   "RC6",     "Rijndael_AES",
                           "Serpent",   "TEA",     "Twofish", "gost",   "Haval",  "MD4",   "MD5",     "RipeMD128",
                           "RipeMD160", "SHA1",    "SHA256",  "SHA384", "SHA512", "Tiger", "CRC32"};
  for (std::size_t i = 0; i < 31; ++i) {
    EXPECT_EQ(constants[i].value, static_cast<std::int32_t>(i + 1));
    EXPECT_STREQ(constants[i].englishName, english[i]);
    // The name is the prefix of its kind and the English name (without the "_" of "_3DES").
    const std::string prefix = Gbk(i < 20 ? "加解密_" : "取摘要_");
    EXPECT_EQ(std::string(constants[i].name), prefix + (english[i] + (english[i][0] == '_'))) << i;
  }
}

TEST(HostLink, RegistersOnlyWithCodeOne) {
  static int calls = 0;
  struct H {
    static std::intptr_t A(std::int32_t, std::intptr_t first, std::intptr_t) { return ++calls, first + 1; }
    static std::intptr_t B(std::int32_t, std::intptr_t first, std::intptr_t) { return ++calls, first + 2; }
  };
  ReceiveHostNotify(kNotifyRegisterHost, 0, 0);  // none registered
  EXPECT_EQ(CallHost(kNotifyAllocate, 10, 0), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ReceiveHostNotify(1, reinterpret_cast<std::intptr_t>(&H::A), 0), 0);
  EXPECT_EQ(CallHost(kNotifyAllocate, 10, 0), 11);
  EXPECT_EQ(ReceiveHostNotify(1, reinterpret_cast<std::intptr_t>(&H::B), 0), 0);
  EXPECT_EQ(CallHost(kNotifyAllocate, 10, 0), 12) << "a second registration replaces the first";
  for (std::int32_t code : {0, 2, kNotifyProgramEnd, 2024, -1}) {
    EXPECT_EQ(ReceiveHostNotify(code, reinterpret_cast<std::intptr_t>(&H::A), 0), -1);
  }
  EXPECT_EQ(CallHost(kNotifyAllocate, 10, 0), 12) << "other codes leave the registration";
  ReceiveHostNotify(kNotifyRegisterHost, 0, 0);
}

TEST(ByteSetArgument, ReadsCountAndStartOfElements) {
  struct Case {
    std::vector<std::int32_t> header;
    std::int32_t count;
    std::ptrdiff_t offset;
  };
  const Case cases[] = {
      {{1, 0}, 0, 8},              // the empty byte set
      {{1, 5}, 5, 8},              // five bytes
      {{2, 3, 4}, 12, 12},         // two dimensions
      {{0}, 1, 4},                 // no dimension
      {{-1}, 1, 4},                // a negative dimension count counts as none
      {{2, 65536, 65536}, 0, 12},  // 32-bit arithmetic wraps
  };
  for (const auto& c : cases) {
    std::int32_t count = -7;
    const auto* start = reinterpret_cast<const std::uint8_t*>(c.header.data());
    EXPECT_EQ(ReadByteSetArgument(c.header.data(), count) - start, c.offset);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(Commands, ResultsAreHostBlocksOfExactlyTheNeededSize) {
  EXPECT_EQ(MakeTextResult(nullptr), nullptr);
  EXPECT_EQ(MakeTextResult(""), nullptr);
  EXPECT_EQ(MakeByteSetResult(nullptr, 0), nullptr);
  EXPECT_EQ(TestHost::allocations, 0) << "empty results cost no allocation";

  char* one = static_cast<char*>(MakeTextResult("x"));
  EXPECT_EQ(TestHost::lastSize, 2);
  EXPECT_STREQ(one, "x");
  std::free(one);
  char* eight = static_cast<char*>(MakeTextResult("12345678"));
  EXPECT_EQ(TestHost::lastSize, 9);
  EXPECT_STREQ(eight, "12345678");
  std::free(eight);

  const std::uint8_t three[3] = {0, 7, 0};
  auto* block = static_cast<std::uint8_t*>(MakeByteSetResult(three, 3));
  EXPECT_EQ(TestHost::lastSize, 11);
  std::int32_t header[2];
  std::memcpy(header, block, 8);
  EXPECT_EQ(header[0], 1);
  EXPECT_EQ(header[1], 3);
  EXPECT_EQ(std::memcmp(block + 8, three, 3), 0);
  std::free(block);
}

TEST_F(Commands, DecodeGivesBackWhatEncodeMade) {
  std::mt19937 rng(1);
  for (const char* key : {"", "k", "12345.6789012", "\xb9\xe3\xb6\xab"}) {
    for (std::size_t n : {1u, 2u, 3u, 4u, 7u, 11u, 28u, 100u}) {
      std::string bytes(n, '\0');
      for (auto& b : bytes) b = static_cast<char>(rng() % 3 == 0 ? 0 : rng());
      const std::string text = Encode(bytes, key);
      EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
      EXPECT_EQ(Encode(bytes, key), text) << "equal inputs give equal texts";
      EXPECT_EQ(Decode(text, key), bytes) << n;
    }
  }
}

TEST_F(Commands, TextsOfCommonPrefixesShareTheirLeadingGroups) {
  const std::string a = Encode("abcdefXYZ", "k"), b = Encode("abcdefQRS", "k");
  EXPECT_EQ(a.substr(0, 8), b.substr(0, 8));
  EXPECT_NE(a.substr(8), b.substr(8));
}

TEST_F(Commands, OutOfRangeAlgorithmsAndEmptyInputsGiveTheEmptyResult) {
  const std::string text = Encode("abc", "k");
  for (std::int32_t algorithm : {0, -1, 21, 31, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(Encode("abc", "k", algorithm), "") << algorithm;
    bool got = true;
    EXPECT_EQ(Decode(text, "k", algorithm, &got), "") << algorithm;
    EXPECT_FALSE(got);
  }
  for (std::int32_t algorithm = -1; algorithm <= 21; ++algorithm) {
    EXPECT_EQ(Encode("", "k", algorithm), "") << algorithm;
    bool got = true;
    Decode("", "k", algorithm, &got);
    EXPECT_FALSE(got) << algorithm;
  }
  // A block of dimension count 0 is empty too.
  const std::int32_t noDimension[1] = {0};
  const ResultRecord r = Call(kEncodeCommand, ByteSetArgument(noDimension), "k", 2);
  EXPECT_EQ(AddressValue(r), nullptr);
  EXPECT_EQ(TestHost::allocations, 0 + 1) << "only the first Encode made a result";
}

TEST_F(Commands, ShortOrForeignTextsDecodeWithoutError) {
  for (const char* shortText : {"Q", "QU", "QUJ"}) {
    bool got = true;
    EXPECT_EQ(Decode(shortText, "k", 2, &got), "");
    EXPECT_FALSE(got);
  }
  const std::string text = Encode("0123456789", "one key");
  const std::string other = Decode(text, "another key");
  EXPECT_EQ(other.size(), 10u);
  EXPECT_NE(other, "0123456789");
  EXPECT_EQ(Decode("not base64 at all!!", "k").size(), 12u) << "whatever it holds, a text decodes";
}

TEST_F(Commands, ResultWritesTheAddressAndNothingElse) {
  ResultRecord result;
  std::memset(&result, 0, sizeof result);
  const auto block = ByteSetBlock("abc");
  const ArgumentRecord args[3] = {ByteSetArgument(block.data()), TextArgument("k"), IntegerArgument(2)};
  encodebin(&result, 3, args);
  EXPECT_NE(AddressValue(result), nullptr);
  EXPECT_EQ(result.typeCode, 0u);
  std::free(const_cast<void*>(AddressValue(result)));
  // An integer argument sits in the first four bytes; the last four are 0.
  const ArgumentRecord integer = IntegerArgument(-2);
  EXPECT_EQ(IntegerValue(integer), -2);
  EXPECT_EQ(integer.value[4] | integer.value[5] | integer.value[6] | integer.value[7], 0);
}

// The stored form by an independent recipe: SHA-1 of the key text, its first 16 bytes as the
// CAST-128 key, the IV the encryption of eight zero bytes, CFB with one-byte feedback, base64.
std::string PeerFieldText(const std::string& bytes, const std::string& key) {
  std::uint8_t digest[20];
  CryptoPP::SHA1().CalculateDigest(digest, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  std::uint8_t iv[8] = {};
  CryptoPP::CAST128::Encryption(digest, 16).ProcessBlock(iv);
  CryptoPP::CFB_Mode<CryptoPP::CAST128>::Encryption cfb(digest, 16, iv, 1);
  std::string text;
  CryptoPP::StringSource(bytes, true,
                         new CryptoPP::StreamTransformationFilter(
                             cfb, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false)));
  return text;
}

TEST_F(Commands, FieldTextEqualsAnIndependentImplementationOfTheRecipe) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 500; ++round) {
    std::string bytes(1 + rng() % 40, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
    std::string key(rng() % 30, '\0');
    for (auto& k : key) k = static_cast<char>(1 + rng() % 255);  // a key text ends at its first zero
    ASSERT_EQ(Encode(bytes, key.c_str()), PeerFieldText(bytes, key)) << round;
  }
}

// One 16-byte block of a published cipher under a 160-bit key.
using PublishedBlock = void (*)(const std::uint8_t key[20], const std::uint8_t in[16], std::uint8_t out[16]);

template <class Algorithm>
void LibraryBlock160(const std::uint8_t key[20], const std::uint8_t in[16], std::uint8_t out[16]) {
  typename Algorithm::Encryption e;
  e.UncheckedSetKey(key, 20, CryptoPP::g_nullNameValuePairs);  // its checked interface refuses 20 bytes
  e.ProcessBlock(in, out);
}

void RijndaelBlock160(const std::uint8_t key[20], const std::uint8_t in[16], std::uint8_t out[16]) {
  rijndael::Key k;
  rijndael::ScheduleKey(key, 5, k);
  rijndael::EncryptBlock(k, in, out);
}

// The field text by the recipe, for a cipher of 128-bit blocks that takes the whole 160-bit SHA-1
// digest of the key text as its key: the IV is the encryption of the zero block, then CFB with
// one-byte feedback, then base64.
std::string PeerFieldText160(const std::string& bytes, const std::string& key, PublishedBlock block) {
  std::uint8_t digest[20];
  CryptoPP::SHA1().CalculateDigest(digest, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  std::array<std::uint8_t, 16> chain{}, t;
  block(digest, chain.data(), chain.data());
  std::string cipherBytes;
  for (const char p : bytes) {
    block(digest, chain.data(), t.data());
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ t[0]);
    cipherBytes += static_cast<char>(c);
    std::copy(chain.begin() + 1, chain.end(), chain.begin());
    chain[15] = c;
  }
  std::string text;
  CryptoPP::StringSource(cipherBytes, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}

// One field (code page 936 text, a zero byte, a segment) under every algorithm number. The four
// ciphers that take the whole 160-bit digest where their published form has a 160-bit key give
// the texts of that form, which the recipe makes again from their block functions; the texts of
// the other sixteen stay what they have always been.
TEST_F(Commands, EveryAlgorithmGivesTheTextOfItsCipher) {
  const std::string field = Gbk("广东省广州市") + std::string(1, '\0') + "1300000";
  const char* key = "12345.6789012";
  struct Case {
    std::int32_t algorithm;
    const char* text;
    PublishedBlock block;  // for the four
  };
  const Case cases[] = {
      {1, "v2dsoFkd4wT6B5StgNEMFNuE7LQ=", nullptr},
      {2, "vJOOlcMDjSRrDnxnuK3xpk1Twhw=", nullptr},
      {3, "LH217GgkSmqd731VchAM+XxBJPs=", nullptr},
      {4, "hzNiuPu1ZnZ6ME7giHtJkCi8SNM=", nullptr},
      {5, "KwN/DC7hrfccw8cnFQw3DmkLcGk=", nullptr},
      {6, "Zalp0UnIq4Mx8OFqJLSzvMhexqU=", nullptr},
      {7, "xTimsqr/soQMk65MkIIK79CYAYk=", nullptr},
      {8, "7bGgSqttzwZmxxwxMIO/+gVfmrQ=", nullptr},
      {9, "AvtKSNV2BQXnqcWRvqNjEREy4vc=", nullptr},
      {10, "b5+zpJcT7rNXfMQL9QD4ruKHOfs=", LibraryBlock160<CryptoPP::MARS>},
      {11, "IXfZRphrnBWB8l9qTw29l6GLsU4=", nullptr},
      {12, "hNsbjNvWyx6rTxXcbqwLmX9oNaw=", nullptr},
      {13, "nK+cxAU2VJZpE//hU6bRh0V9jvk=", nullptr},
      {14, "lCFM6MiWUH+b9k/gvEPq8Kl1BAc=", nullptr},
      {15, "FxXelcftJLodNcT9YNUFgeo9sNU=", LibraryBlock160<CryptoPP::RC6>},
      {16, "pAwmn4SkqXJkXJXY3lLjO/HgArI=", RijndaelBlock160},
      {17, "JA2VxdWrryzKKQqqgRGxgpRdVec=", LibraryBlock160<CryptoPP::Serpent>},
      {18, "k6eiT6OaVfx7GvD1r70E1KTouyE=", nullptr},
      {19, "SYkTA1ZrbOoWnZP4uUR0ZrDO7Mc=", nullptr},
      {20, "bB2ZEtCGjR4oEE9vMbSq93YJGKE=", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(field, key, c.algorithm), c.text) << c.algorithm;
    EXPECT_EQ(Decode(c.text, key, c.algorithm), field) << c.algorithm;
    if (c.block != nullptr) {
      EXPECT_EQ(PeerFieldText160(field, key, c.block), c.text) << c.algorithm;
    }
  }
}

}  // namespace
}  // namespace cipher
