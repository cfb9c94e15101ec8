#include <crypto++/sha.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cipher/cast128_cipher.h"
#include "cipher/library_ciphers.h"
#include "tests/cipher/cast128_view.h"

namespace cipher {
namespace {

using testing::Cast128View;

std::array<std::uint8_t, 20> Sha1(const std::string& bytes) {
  std::array<std::uint8_t, 20> d{};
  CryptoPP::SHA1().CalculateDigest(d.data(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return d;
}

// The schedule a Cast128Cipher builds from the first 16 bytes of the digest of keyText.
std::array<std::uint32_t, 32> ScheduleFromDigest(const std::string& keyText) {
  const auto d = Sha1(keyText);
  Cast128View c;
  c.SetKey(d.data(), 128, nullptr);
  return c.Subkeys();
}

TEST(KeySetup, KeyIsTheLeadingDigestBytesOfTheKeyText) {
  const std::string keyTexts[] = {
      "",                          // the digest of no bytes
      "12345.6789012",             // an ordinary key text
      "\xb9\xe3\xb6\xab\xca\xa1",  // code page 936 bytes, hashed as stored
      std::string(200, 'k'),       // longer than one SHA-1 block
  };
  for (const auto& k : keyTexts) {
    Cast128View c;
    c.SetKeyFromText(k, Sha1Hash::kClass);
    EXPECT_TRUE(c.HasKey());
    EXPECT_EQ(c.RoundCount(), 16u);
    EXPECT_EQ(c.Subkeys(), ScheduleFromDigest(k)) << k;
  }
}

TEST(KeySetup, CipherWithLongerKeysTakesTheWholeDigest) {
  // Blowfish takes up to 448 bits: the key is all 160 bits of the digest.
  const auto d = Sha1("key");
  BlowfishCipher fromText, fromDigest;
  fromText.SetKeyFromText("key", Sha1Hash::kClass);
  fromDigest.SetKey(d.data(), 160, nullptr);
  std::uint8_t a[8], b[8];
  const std::uint8_t zero[8] = {};
  fromText.EncryptBlock(zero, a);
  fromDigest.EncryptBlock(zero, b);
  EXPECT_TRUE(std::equal(a, a + 8, b));
}

TEST(KeySetup, SecondKeyReplacesTheFirst) {
  Cast128View twice, once;
  twice.SetKeyFromText("first", Sha1Hash::kClass);
  std::uint8_t chain[8];
  twice.EncryptToText("moves the chain");
  twice.SetKeyFromText("second", Sha1Hash::kClass);
  once.SetKeyFromText("second", Sha1Hash::kClass);
  EXPECT_EQ(twice.Subkeys(), once.Subkeys());
  std::uint8_t fresh[8];
  twice.ReadChainValue(chain);
  once.ReadChainValue(fresh);
  EXPECT_TRUE(std::equal(chain, chain + 8, fresh));
}

TEST(KeySetup, AcceptsKeySizesInStepsOfFourBitsUpToTheLongest) {
  struct Case {
    std::uint32_t bits;
    bool accepted;
    std::uint32_t rounds;
  };
  const Case cases[] = {
      {0, false, 0},  {2, false, 0},   {4, true, 12},   {40, true, 12},  {80, true, 12},  {84, true, 12},
      {88, true, 16}, {124, true, 16}, {128, true, 16}, {130, false, 0}, {132, false, 0}, {0xFFFFFFFCu, false, 0},
  };
  const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const auto& c : cases) {
    Cast128View cipher;
    cipher.SetKeyFromText("had a key before", Sha1Hash::kClass);
    if (c.accepted) {
      cipher.SetKey(key, c.bits, nullptr);
      EXPECT_TRUE(cipher.HasKey()) << c.bits;
      EXPECT_EQ(cipher.RoundCount(), c.rounds) << c.bits;
    } else {
      try {
        cipher.SetKey(key, c.bits, nullptr);
        ADD_FAILURE() << c.bits << " bits accepted";
      } catch (const CipherError& e) {
        EXPECT_STREQ(e.what(), "Invalid key size");
      }
      EXPECT_FALSE(cipher.HasKey()) << "a refused key leaves no key, also where there was one";
      EXPECT_EQ(cipher.RoundCount(), 0u);
    }
  }
}

TEST(KeySetup, KeyOfNotWholeBytesUsesItsWholeBytes) {
  // 124 bits: the cipher takes 15 key bytes; the 16th does not count.
  std::uint8_t a[16], b[16];
  for (int i = 0; i < 16; ++i) a[i] = b[i] = static_cast<std::uint8_t>(0x30 + i);
  b[15] = 0xEE;
  Cast128View x, y, z;
  x.SetKey(a, 124, nullptr);
  y.SetKey(b, 124, nullptr);
  a[15] = 0;
  z.SetKey(a, 128, nullptr);
  EXPECT_EQ(x.Subkeys(), y.Subkeys());
  EXPECT_EQ(x.Subkeys(), z.Subkeys());
}

// A hash class that records the owner it was made with and fails where it is told to.
struct FaultyHash final : Hash {
  enum Fault { kNone, kHashing, kMaking };
  static inline Fault fault = kNone;
  static inline int digestBits = 160;
  static inline Component* lastOwner = nullptr;
  static inline int alive = 0;

  explicit FaultyHash(Component* owner) : Hash(owner) { ++alive; }
  ~FaultyHash() override { --alive; }
  static const HashClass kClass;
  const HashClass& GetClass() const override { return kClass; }
  void StartDigest() override { started_ = true; }
  void HashBytes(const std::uint8_t*, std::size_t) override {
    if (fault == kHashing) throw HashError("broken");
  }
  void FinishDigest(std::uint8_t* digest) override {
    for (int i = 0; i < digestBits / 8; ++i) digest[i] = static_cast<std::uint8_t>(i);
  }
};
const HashClass FaultyHash::kClass{99, "Faulty", 160, [] { return false; },
                                   [](Component& owner) -> Hash& {
                                     if (fault == kMaking) throw std::bad_alloc();
                                     lastOwner = &owner;
                                     return *new FaultyHash(&owner);
                                   }};

TEST(KeySetup, HashObjectIsOwnedByTheCipherAndDoesNotOutliveTheCall) {
  FaultyHash::fault = FaultyHash::kNone;
  Cast128View c;
  c.SetKeyFromText("k", FaultyHash::kClass);
  EXPECT_EQ(FaultyHash::lastOwner, &c);
  EXPECT_EQ(FaultyHash::alive, 0);
  EXPECT_EQ(c.OwnedCount(), 0u);
  // The key is the first 16 digest bytes: 0, 1, ..., 15.
  std::uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(i);
  Cast128View direct;
  direct.SetKey(key, 128, nullptr);
  EXPECT_EQ(c.Subkeys(), direct.Subkeys());
}

TEST(KeySetup, AnyFailureOnTheWayIsReportedAsTheDigestFailure) {
  for (const auto fault : {FaultyHash::kHashing, FaultyHash::kMaking}) {
    FaultyHash::fault = fault;
    Cast128View c;
    c.SetKeyFromText("an earlier key", Sha1Hash::kClass);
    try {
      c.SetKeyFromText("k", FaultyHash::kClass);
      ADD_FAILURE() << "no failure";
    } catch (const CipherError& e) {
      EXPECT_STREQ(e.what(), "Unable to allocate sufficient memory for hash digest");
    }
    EXPECT_FALSE(c.HasKey()) << "the earlier key was wiped first";
    EXPECT_EQ(FaultyHash::alive, 0);
  }
  FaultyHash::fault = FaultyHash::kNone;
}

TEST(KeySetup, RefusedKeySizeFromTheDigestIsReportedAsTheDigestFailure) {
  // A hash class of 6-bit digests: a cipher given a size it refuses fails the same way.
  static const HashClass tiny{
      98, "Tiny", 6, [] { return false; },
      [](Component& owner) -> Hash& { return *new FaultyHash(&owner); }};
  FaultyHash::fault = FaultyHash::kNone;
  Cast128View c;
  EXPECT_THROW(c.SetKeyFromText("k", tiny), CipherError);
  EXPECT_FALSE(c.HasKey());
}

// An object made through a hash class has its owner as its only owner: the owner's going destroys
// it once, and nothing is left to destroy it again.
TEST(KeySetup, HashObjectMadeForAnOwnerIsDestroyedOnceWithIt) {
  FaultyHash::fault = FaultyHash::kNone;
  FaultyHash::alive = 0;
  for (const bool earlier : {false, true}) {
    auto owner = std::make_unique<Cast128Cipher>();
    Hash& made = FaultyHash::kClass.create(*owner);
    EXPECT_EQ(made.Owner(), owner.get());
    EXPECT_EQ(FaultyHash::alive, 1);
    if (earlier) delete &made;  // destroyed before its owner, it leaves the owner's list
    owner.reset();
    EXPECT_EQ(FaultyHash::alive, 0) << (earlier ? "destroyed before its owner" : "destroyed with its owner");
  }
  Sha1Hash::kClass.create(*std::make_unique<Component>());  // the owner takes it along
}

TEST(Component, OwnerDestroysWhatItStillOwns) {
  struct Counted : Component {
    explicit Counted(Component* owner, int& alive) : Component(owner), alive_(alive) { ++alive_; }
    ~Counted() override { --alive_; }
    int& alive_;
  };
  int alive = 0;
  struct Owner : Component {
    using Component::OwnedCount;
  };
  auto owner = std::make_unique<Owner>();
  new Counted(owner.get(), alive);
  auto* middle = new Counted(owner.get(), alive);
  new Counted(middle, alive);
  auto* early = new Counted(owner.get(), alive);
  EXPECT_EQ(alive, 4);
  EXPECT_EQ(owner->OwnedCount(), 3u);
  delete early;  // leaves its owner's list
  EXPECT_EQ(owner->OwnedCount(), 2u);
  owner.reset();
  EXPECT_EQ(alive, 0);
}

TEST(CipherClasses, AnswerClassOperationsWithAndWithoutAnObject) {
  EXPECT_EQ(Cast128Cipher::kClass.algorithmId, 7);
  EXPECT_EQ(Cast128Cipher::kClass.algorithmName, "Cast128");
  EXPECT_EQ(Cast128Cipher::kClass.maxKeyBits, 128);
  EXPECT_EQ(Cast128Cipher::kClass.blockBits, 64);
  Cast128View c;
  const Cipher& base = c;
  EXPECT_EQ(base.Id(), 7);
  EXPECT_EQ(base.Algorithm(), "Cast128");
  EXPECT_EQ(base.MaxKeySize(), 128);
  EXPECT_EQ(c.BlockSize(), 64);

  EXPECT_EQ(Cipher::kClass.algorithmId, -1);
  EXPECT_EQ(Cipher::kClass.algorithmName, "");
  EXPECT_EQ(Cipher::kClass.maxKeyBits, -1);
  EXPECT_FALSE(Cipher::kClass.selfCheck());
  EXPECT_EQ(BlockCipher::kClass.blockBits, -1);
  EXPECT_EQ(BlockCipher64::kClass.blockBits, 64);
  EXPECT_EQ(BlockCipher128::kClass.blockBits, 128);
}

}  // namespace
}  // namespace cipher
