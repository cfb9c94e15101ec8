#include "cipher/algorithms.h"

#include <array>

#include "cipher/cast128_cipher.h"
#include "cipher/ice_ciphers.h"
#include "cipher/library_ciphers.h"
#include "cipher/misty1_cipher.h"
#include "cipher/rc4_cipher.h"
#include "cipher/rijndael_cipher.h"

namespace cipher {

const CipherClass* CipherClassForAlgorithm(std::int32_t algorithm) {
  static const std::array<const CipherClass*, 20> kTable = {
      &BlowfishCipher::kClass,   // 1
      &Cast128Cipher::kClass,    // 2
      &Cast256Cipher::kClass,    // 3
      &DesCipher::kClass,        // 4
      &TripleDesCipher::kClass,  // 5
      &IceCipher::kClass,        // 6
      &ThinIceCipher::kClass,    // 7
      &Ice2Cipher::kClass,       // 8
      &IdeaCipher::kClass,       // 9
      &MarsCipher::kClass,       // 10
      &Misty1Cipher::kClass,     // 11
      &Rc2Cipher::kClass,        // 12
      &Rc4Cipher::kClass,        // 13
      &Rc5Cipher::kClass,        // 14
      &Rc6Cipher::kClass,        // 15
      &RijndaelCipher::kClass,   // 16
      &SerpentCipher::kClass,    // 17
      &TeaCipher::kClass,        // 18
      &TwofishCipher::kClass,    // 19
      &GostCipher::kClass,       // 20
  };
  if (algorithm < kFirstAlgorithm || algorithm > kLastAlgorithm) return nullptr;
  return kTable[static_cast<std::size_t>(algorithm - kFirstAlgorithm)];
}

}  // namespace cipher
