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

#include "cipher/key_fitting.h"
#include "cipher/known_answers.h"

namespace cipher {
namespace {

// A block function of Crypto++, keyed through its checked interface.
template <class Algorithm>
class Keyed final : public LibraryBlockFunction {
 public:
  Keyed(const std::uint8_t* key, std::size_t keyBytes) : encryption_(key, keyBytes), decryption_(key, keyBytes) {}
  void Encrypt(const std::uint8_t* in, std::uint8_t* out) const override { encryption_.ProcessBlock(in, out); }
  void Decrypt(const std::uint8_t* in, std::uint8_t* out) const override { decryption_.ProcessBlock(in, out); }

 private:
  typename Algorithm::Encryption encryption_;
  typename Algorithm::Decryption decryption_;
};

// The key zero-padded to the next length the block function takes (Crypto++ pads nothing).
template <class Algorithm>
LibraryKeyed ZeroPadded(const std::uint8_t* key, std::size_t keyBytes) {
  const FittedKey k = FitKey(key, keyBytes, Algorithm::StaticGetValidKeyLength(keyBytes), Algorithm::MAX_KEYLENGTH);
  return std::make_unique<Keyed<Algorithm>>(k.bytes.data(), k.size);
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
LibraryKeyed Mars(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::MARS>(key, keyBytes); }
LibraryKeyed Rc2(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::RC2>(key, keyBytes); }
LibraryKeyed Rc5(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::RC5>(key, keyBytes); }
LibraryKeyed Rc6(const std::uint8_t* key, std::size_t keyBytes) { return ZeroPadded<CryptoPP::RC6>(key, keyBytes); }
LibraryKeyed Serpent(const std::uint8_t* key, std::size_t keyBytes) {
  return ZeroPadded<CryptoPP::Serpent>(key, keyBytes);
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
// MARS takes keys of up to 1248 bits as published; Crypto++'s block function takes up to 448.
const CipherClass MarsCipher::kClass{11, "Mars", 448, 128, RoundTripCheck<MarsCipher>, MakeCipher<MarsCipher>};
const CipherClass Rc2Cipher::kClass{13, "RC2", 1024, 64, RoundTripCheck<Rc2Cipher>, MakeCipher<Rc2Cipher>};
// RC5 takes keys of up to 255 bytes, RC6 in Crypto++ up to 32 bytes.
const CipherClass Rc5Cipher::kClass{15, "RC5", 2040, 64, RoundTripCheck<Rc5Cipher>, MakeCipher<Rc5Cipher>};
const CipherClass Rc6Cipher::kClass{16, "RC6", 256, 128, RoundTripCheck<Rc6Cipher>, MakeCipher<Rc6Cipher>};
const CipherClass SerpentCipher::kClass{
    18, "Serpent", 256, 128, RoundTripCheck<SerpentCipher>, MakeCipher<SerpentCipher>};
const CipherClass TeaCipher::kClass{19, "Tea", 128, 64, RoundTripCheck<TeaCipher>, MakeCipher<TeaCipher>};
const CipherClass TwofishCipher::kClass{
    20, "Twofish", 256, 128, RoundTripCheck<TwofishCipher>, MakeCipher<TwofishCipher>};
const CipherClass GostCipher::kClass{21, "Gost", 256, 64, RoundTripCheck<GostCipher>, MakeCipher<GostCipher>};

}  // namespace cipher
