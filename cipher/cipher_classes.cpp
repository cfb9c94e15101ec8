/*
 * Defines the class records of the cipher table and the key and block methods of the ICE, MISTY1
 * and RC4 classes. Keys reach a block function through FitKey, which copies them into a
 * zero-padded FittedKey that is wiped when it goes. RC4 has no blocks, so it overrides SetKey and
 * the byte operations directly. Each record names a self-check: a known answer where the file has
 * one, otherwise a round trip with a fixed key.
 */
#include "cipher/cipher_classes.h"

#include <cstring>

namespace cipher {

FittedKey FitKey(const std::uint8_t* key, std::size_t keyBytes, std::size_t paddedBytes, std::size_t maxBytes) {
  // All checks run before the copy, so a refused key leaves nothing behind; key may be null when
  // keyBytes is 0, which skips the memcpy.
  if (keyBytes > maxBytes || keyBytes > FittedKey::kCapacity || paddedBytes > FittedKey::kCapacity) {
    throw CipherError(kInvalidKeySize);
  }
  FittedKey k;
  // Padding comes from the zero-initialised array: a 20-byte key with paddedBytes 24 gives size 24
  // with bytes 20 to 23 zero. A paddedBytes below keyBytes never shortens the key.
  k.size = std::max(keyBytes, paddedBytes);
  if (keyBytes != 0) std::memcpy(k.bytes.data(), key, keyBytes);
  return k;
}

namespace {

// A known-answer test: the key of keyBits bits, a plain block and the published cipher block.
struct KnownAnswer {
  const char* keyHex;
  std::uint32_t keyBits;
  const char* plainHex;
  const char* cipherHex;
};

// Reads hex digits in pairs, high nibble first, in either case ("Ab" gives 0xAB); an odd trailing
// digit is dropped and the characters are not validated.
std::vector<std::uint8_t> FromHex(const char* hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return bytes;
}

// Enciphers the known answer's block and deciphers it back.
template <class C>
bool CheckKnownAnswer(const KnownAnswer& v) {
  // Enciphering must give the expected block exactly, and deciphering it in place must give the
  // plain block back; a difference in either step fails the class.
  const auto key = FromHex(v.keyHex), plain = FromHex(v.plainHex), expected = FromHex(v.cipherHex);
  C c;
  c.SetKey(key.data(), v.keyBits, nullptr);
  std::vector<std::uint8_t> block(plain.size());
  c.EncryptBlock(plain.data(), block.data());
  if (block != expected) return false;
  c.DecryptBlock(block.data(), block.data());
  return block == plain;
}

template <class C>
std::unique_ptr<Cipher> Make() {
  return std::make_unique<C>();
}

// Published test vectors: FIPS 46 examples (DES), Schneier's (Blowfish), FIPS-197 C.1
// (Rijndael), RFC 2144 B.1 with 80 bits of key (CAST-128 is in its own file), RFC 2994
// (MISTY1) and the ICE paper (ICE, Thin-ICE, ICE-2).
constexpr KnownAnswer kDes{"133457799bbcdff1", 64, "0123456789abcdef", "85e813540f0ab405"};
constexpr KnownAnswer kBlowfish{"0000000000000000", 64, "0000000000000000", "4ef997456198dd78"};
constexpr KnownAnswer kRijndael{"000102030405060708090a0b0c0d0e0f", 128, "00112233445566778899aabbccddeeff",
                                "69c4e0d86a7b0430d8cdb78070b4c55a"};
constexpr KnownAnswer kMisty1{"00112233445566778899aabbccddeeff", 128, "0123456789abcdef", "8b1da5f56ab3d07c"};
constexpr KnownAnswer kIce{"deadbeef01234567", 64, "fedcba9876543210", "7d6ef1ef30d47a96"};
constexpr KnownAnswer kThinIce{"deadbeef01234567", 64, "fedcba9876543210", "de240d83a00a9cc0"};
constexpr KnownAnswer kIce2{"00112233445566778899aabbccddeeff", 128, "fedcba9876543210", "f94840d86972f21c"};

// For a class without a published vector at hand: a block enciphers into another block and
// deciphers back.
template <class C>
bool RoundTripCheck() {
  std::uint8_t key[20], plain[16], block[16];
  for (int i = 0; i < 20; ++i) key[i] = static_cast<std::uint8_t>(i * 17 + 1);
  for (int i = 0; i < 16; ++i) plain[i] = static_cast<std::uint8_t>(i);
  C c;
  // Tea (128 bits) uses 16 of the 20 key bytes; Cast256 and every longer class use 160 bits, that
  // is all 20.
  const auto bits = static_cast<std::uint32_t>(std::min(C::kClass.maxKeyBits, 160));
  c.SetKey(key, bits, nullptr);
  // n is 8 for a 64-bit block and 16 for a 128-bit one; only those bytes are compared.
  const auto n = static_cast<std::size_t>(C::kClass.blockBits / 8);
  c.EncryptBlock(plain, block);
  // A ciphertext equal to the plaintext fails the check even though it would decipher back.
  if (std::equal(plain, plain + n, block)) return false;
  c.DecryptBlock(block, block);
  return std::equal(plain, plain + n, block);
}

}  // namespace

// Class operations: the classes' own number, display name, longest key, block size, self-check.
const CipherClass BlowfishCipher::kClass{
    1, "Blowfish", 448, 64, [] { return CheckKnownAnswer<BlowfishCipher>(kBlowfish); }, Make<BlowfishCipher>};
// These ids differ from the command's algorithm constants: Thin Ice is 8 here but 7 there.
const CipherClass Cast256Cipher::kClass{3, "Cast256", 256, 128, RoundTripCheck<Cast256Cipher>, Make<Cast256Cipher>};
const CipherClass DesCipher::kClass{
    4, "DES", 64, 64, [] { return CheckKnownAnswer<DesCipher>(kDes); }, Make<DesCipher>};
const CipherClass TripleDesCipher::kClass{5, "3DES", 192, 64, RoundTripCheck<TripleDesCipher>, Make<TripleDesCipher>};
const CipherClass IceCipher::kClass{
    6, "Ice", 64, 64, [] { return CheckKnownAnswer<IceCipher>(kIce); }, Make<IceCipher>};
const CipherClass ThinIceCipher::kClass{
    8, "Thin Ice", 64, 64, [] { return CheckKnownAnswer<ThinIceCipher>(kThinIce); }, Make<ThinIceCipher>};
const CipherClass Ice2Cipher::kClass{
    9, "Ice2", 128, 64, [] { return CheckKnownAnswer<Ice2Cipher>(kIce2); }, Make<Ice2Cipher>};
const CipherClass IdeaCipher::kClass{10, "IDEA", 128, 64, RoundTripCheck<IdeaCipher>, Make<IdeaCipher>};
// MARS takes keys of up to 1248 bits as published; Crypto++'s block function takes up to 448.
const CipherClass MarsCipher::kClass{11, "Mars", 448, 128, RoundTripCheck<MarsCipher>, Make<MarsCipher>};
const CipherClass Misty1Cipher::kClass{
    12, "Misty1", 128, 64, [] { return CheckKnownAnswer<Misty1Cipher>(kMisty1); }, Make<Misty1Cipher>};
const CipherClass Rc2Cipher::kClass{13, "RC2", 1024, 64, RoundTripCheck<Rc2Cipher>, Make<Rc2Cipher>};
// blockBits is -1 because RC4 enciphers a stream rather than blocks.
const CipherClass Rc4Cipher::kClass{14,
                                    "RC4",
                                    2048,
                                    -1,
                                    [] {
                                      // The stream enciphers and deciphers back.
                                      const std::uint8_t key[5] = {1, 2, 3, 4, 5};
                                      std::uint8_t data[16] = {}, check[16];
                                      // Two objects with the same key start at the same keystream
                                      // position; a single object would decipher with the
                                      // keystream after the 16 bytes it had just used.
                                      Rc4Cipher a, b;
                                      a.SetKey(key, 40, nullptr);
                                      b.SetKey(key, 40, nullptr);
                                      a.EncryptBytes(data, check, 16);
                                      b.DecryptBytes(check, check, 16);
                                      return std::equal(data, data + 16, check);
                                    },
                                    Make<Rc4Cipher>};
// RC5 takes keys of up to 255 bytes, RC6 in Crypto++ up to 32 bytes.
const CipherClass Rc5Cipher::kClass{15, "RC5", 2040, 64, RoundTripCheck<Rc5Cipher>, Make<Rc5Cipher>};
const CipherClass Rc6Cipher::kClass{16, "RC6", 256, 128, RoundTripCheck<Rc6Cipher>, Make<Rc6Cipher>};
const CipherClass RijndaelCipher::kClass{
    17, "Rijndael", 256, 128, [] { return CheckKnownAnswer<RijndaelCipher>(kRijndael); }, Make<RijndaelCipher>};
const CipherClass SerpentCipher::kClass{18, "Serpent", 256, 128, RoundTripCheck<SerpentCipher>, Make<SerpentCipher>};
const CipherClass TeaCipher::kClass{19, "Tea", 128, 64, RoundTripCheck<TeaCipher>, Make<TeaCipher>};
const CipherClass TwofishCipher::kClass{20, "Twofish", 256, 128, RoundTripCheck<TwofishCipher>, Make<TwofishCipher>};
const CipherClass GostCipher::kClass{21, "Gost", 256, 64, RoundTripCheck<GostCipher>, Make<GostCipher>};

void IceBaseCipher::ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) {
  // The level's key length is both the padding and the limit, so the fitted key is always exactly
  // that long: shorter keys are zero-padded and longer ones refused.
  const FittedKey k = FitKey(key, sizeBits / 8, ice_.KeyBytes(), ice_.KeyBytes());
  ice_.Set(k.bytes.data());
}

void IceBaseCipher::Wipe() {
  ice_.Wipe();
  BlockCipher64::Wipe();
}

void IceBaseCipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireKey();
  ice_.Encrypt(in, out);
}

void IceBaseCipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireKey();
  ice_.Decrypt(in, out);
}

void Misty1Cipher::ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) {
  // MISTY1 always takes 16 bytes: a 64-bit key becomes 8 key bytes followed by 8 zeros.
  const FittedKey k = FitKey(key, sizeBits / 8, 16, 16);
  misty1::ScheduleKey(k.bytes.data(), key_);
}

void Misty1Cipher::Wipe() {
  WipeSchedule();
  BlockCipher64::Wipe();
}

void Misty1Cipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireKey();
  misty1::EncryptBlock(key_, in, out);
}

void Misty1Cipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireKey();
  misty1::DecryptBlock(key_, in, out);
}

void Rc4Cipher::SetKey(const std::uint8_t* key, std::uint32_t sizeBits, const std::uint8_t* iv) {
  // The base call wipes an existing key through the virtual Wipe, which resets state_, and refuses
  // a bad size before any new state is built.
  Cipher::SetKey(key, sizeBits, iv);
  const std::size_t keyBytes = sizeBits / 8;
  const FittedKey k = FitKey(key, keyBytes, CryptoPP::Weak::ARC4::StaticGetValidKeyLength(keyBytes),
                             CryptoPP::Weak::ARC4::MAX_KEYLENGTH);
  // emplace builds a fresh keystream state from the fitted bytes; the FittedKey copy is wiped when
  // the method returns.
  state_.emplace(k.bytes.data(), k.size);
}

void Rc4Cipher::Wipe() {
  state_.reset();
  Cipher::Wipe();
}

void Rc4Cipher::EncryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (!hasKey_) throw CipherError(kCipherNotInitialized);
  // A count of 0 touches nothing; in and out may be the same buffer, as DecryptFromText passes
  // them.
  if (count != 0) state_->ProcessData(out, in, count);
}

void Rc4Cipher::DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  // RC4 combines the data with the keystream by XOR, so deciphering is the same operation; the
  // keystream position carries over between calls on one object.
  EncryptBytes(in, out, count);
}

}  // namespace cipher
