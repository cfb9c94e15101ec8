#include "cipher/library_ciphers.h"

#include <crypto++/blowfish.h>
#include <crypto++/cast.h>
#include <crypto++/des.h>
#include <crypto++/gost.h>
#include <crypto++/idea.h>
#include <crypto++/mars.h>
#include <crypto++/rc2.h>
#include <crypto++/rc5.h>
#include <crypto++/rc6.h>
#include <crypto++/serpent.h>
#include <crypto++/tea.h>
#include <crypto++/twofish.h>

#include <algorithm>
#include <optional>

#include "cipher/key_fitting.h"
#include "cipher/known_answers.h"

namespace cipher {
namespace {

constexpr std::size_t kRc6MaxKeyBytes = 255;  // b is a byte

// How a block function of Crypto++ takes its key: through its checked interface, or through its
// lower-level keying, which takes key lengths that the checked interface refuses (the caller has
// bounded the length).
enum class Keying { kChecked, kLowerLevel };

// A block function of Crypto++ under one key. The decrypting direction is keyed when it is first
// used: the field cipher's feedback never deciphers a block, and a second key schedule would cost
// as much as the rest of a short field. The key is kept for it, and wiped when the object goes.
template <class Algorithm, Keying kKeying = Keying::kChecked>
class Keyed final : public LibraryBlockFunction {
 public:
  explicit Keyed(const FittedKey& key) : key_(key) { SetKey(encryption_); }
  void Encrypt(const std::uint8_t* in, std::uint8_t* out) const override { encryption_.ProcessBlock(in, out); }
  void Decrypt(const std::uint8_t* in, std::uint8_t* out) const override {
    if (!decryption_) SetKey(decryption_.emplace());
    decryption_->ProcessBlock(in, out);
  }

 private:
  template <class Direction>
  void SetKey(Direction& direction) const {
    if constexpr (kKeying == Keying::kLowerLevel) {
      direction.UncheckedSetKey(key_.bytes.data(), static_cast<unsigned int>(key_.size),
                                CryptoPP::g_nullNameValuePairs);
    } else {
      direction.SetKey(key_.bytes.data(), key_.size);
    }
  }

  const FittedKey key_;
  typename Algorithm::Encryption encryption_;
  mutable std::optional<typename Algorithm::Decryption> decryption_;
};

// The key zero-padded to the next length the block function takes (Crypto++ pads nothing).
template <class Algorithm>
LibraryKeyed ZeroPadded(const std::uint8_t* key, std::size_t keyBytes) {
  return std::make_unique<Keyed<Algorithm>>(
      FitKey(key, keyBytes, Algorithm::StaticGetValidKeyLength(keyBytes), Algorithm::MAX_KEYLENGTH));
}

}  // namespace

namespace library {

LibraryKeyed Blowfish(const std::uint8_t* key, std::size_t keyBytes) {
  return ZeroPadded<CryptoPP::Blowfish>(key, keyBytes);
}
LibraryKeyed Cast256(const std::uint8_t* key, std::size_t keyBytes) {
  return ZeroPadded<CryptoPP::CAST256>(key, keyBytes);
}
LibraryKeyed Des(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::DES>(key, keyBytes); }
LibraryKeyed TripleDes(const std::uint8_t* key, std::size_t keyBytes) {
  return ZeroPadded<CryptoPP::DES_EDE3>(key, keyBytes);
}
LibraryKeyed Idea(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::IDEA>(key, keyBytes); }
// MARS with the key schedule of its AES round-2 submission (Crypto++'s): a key of n = 4 to 14
// words is taken as it is (its schedule starts from the key words, n, then zeros). Crypto++'s
// checked interface takes only 16 to 56 bytes in steps of 8, its lower-level keying every whole
// number of words. A key of a length that MARS has not (under four words, or not whole words) is
// zero-padded to the next it has.
LibraryKeyed Mars(const std::uint8_t* key, std::size_t keyBytes) {
  const std::size_t wholeWords = std::max<std::size_t>((keyBytes + 3) / 4, 4);
  return std::make_unique<Keyed<CryptoPP::MARS, Keying::kLowerLevel>>(
      FitKey(key, keyBytes, 4 * wholeWords, CryptoPP::MARS::MAX_KEYLENGTH));
}
LibraryKeyed Rc2(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::RC2>(key, keyBytes); }
LibraryKeyed Rc5(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::RC5>(key, keyBytes); }
// RC6-32/20/b takes a key of any b from 0 to 255 bytes as it is. Crypto++'s checked interface
// takes only 16, 24 and 32 bytes, its lower-level keying any b.
LibraryKeyed Rc6(const std::uint8_t* key, std::size_t keyBytes) {
  return std::make_unique<Keyed<CryptoPP::RC6, Keying::kLowerLevel>>(FitKey(key, keyBytes, keyBytes, kRc6MaxKeyBytes));
}
// Serpent maps a key shorter than 256 bits to 256 bits by its own rule: a 1 bit right after the
// key, then zeros. In the byte order of Serpent's key (least significant byte first) that is the
// byte 1 right after the key bytes; Serpent under the 256-bit key so made is Serpent under the
// short key.
LibraryKeyed Serpent(const std::uint8_t* key, std::size_t keyBytes) {
  FittedKey k = FitKey(key, keyBytes, CryptoPP::Serpent::MAX_KEYLENGTH, CryptoPP::Serpent::MAX_KEYLENGTH);
  if (keyBytes < k.size) k.bytes[keyBytes] = 1;
  return std::make_unique<Keyed<CryptoPP::Serpent>>(k);
}
LibraryKeyed Tea(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::TEA>(key, keyBytes); }
LibraryKeyed Twofish(const std::uint8_t* key, std::size_t keyBytes) {
  return ZeroPadded<CryptoPP::Twofish>(key, keyBytes);
}
LibraryKeyed Gost(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::GOST>(key, keyBytes); }

}  // namespace library

// Class operations: the classes' own number, display name, longest key, block size, self-check.
const CipherClass BlowfishCipher::kClass{1,
                                         "Blowfish",
                                         448,
                                         64,
                                         [] { return CheckKnownAnswer<BlowfishCipher>(kBlowfishVector); },
                                         MakeCipher<BlowfishCipher>};
const CipherClass Cast256Cipher::kClass{
    3, "Cast256", 256, 128, RoundTripCheck<Cast256Cipher>, MakeCipher<Cast256Cipher>};
const CipherClass DesCipher::kClass{
    4, "DES", 64, 64, [] { return CheckKnownAnswer<DesCipher>(kDesVector); }, MakeCipher<DesCipher>};
const CipherClass TripleDesCipher::kClass{
    5, "3DES", 192, 64, RoundTripCheck<TripleDesCipher>, MakeCipher<TripleDesCipher>};
const CipherClass IdeaCipher::kClass{10, "IDEA", 128, 64, RoundTripCheck<IdeaCipher>, MakeCipher<IdeaCipher>};
// MARS's revised key schedule takes keys of up to 14 words, 448 bits (the first one took 39).
const CipherClass MarsCipher::kClass{
    11, "Mars", 448, 128, [] { return CheckKnownAnswer<MarsCipher>(kMarsVector); }, MakeCipher<MarsCipher>};
const CipherClass Rc2Cipher::kClass{13, "RC2", 1024, 64, RoundTripCheck<Rc2Cipher>, MakeCipher<Rc2Cipher>};
// RC5 and RC6 take keys of up to 255 bytes.
const CipherClass Rc5Cipher::kClass{15, "RC5", 2040, 64, RoundTripCheck<Rc5Cipher>, MakeCipher<Rc5Cipher>};
const CipherClass Rc6Cipher::kClass{
    16, "RC6", 8 * kRc6MaxKeyBytes, 128, [] { return CheckKnownAnswer<Rc6Cipher>(kRc6Vector); }, MakeCipher<Rc6Cipher>};
const CipherClass SerpentCipher::kClass{
    18, "Serpent", 256, 128, [] { return CheckKnownAnswer<SerpentCipher>(kSerpentVector); }, MakeCipher<SerpentCipher>};
const CipherClass TeaCipher::kClass{19, "Tea", 128, 64, RoundTripCheck<TeaCipher>, MakeCipher<TeaCipher>};
const CipherClass TwofishCipher::kClass{
    20, "Twofish", 256, 128, RoundTripCheck<TwofishCipher>, MakeCipher<TwofishCipher>};
const CipherClass GostCipher::kClass{21, "Gost", 256, 64, RoundTripCheck<GostCipher>, MakeCipher<GostCipher>};

}  // namespace cipher
