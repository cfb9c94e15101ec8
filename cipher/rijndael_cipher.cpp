#include "cipher/rijndael_cipher.h"

#include <algorithm>

#include "cipher/key_fitting.h"
#include "cipher/known_answers.h"

namespace cipher {

const CipherClass RijndaelCipher::kClass{17,
                                         "Rijndael",
                                         256,
                                         128,
                                         [] {
                                           return CheckKnownAnswer<RijndaelCipher>(kRijndaelVector) &&
                                                  CheckKnownAnswer<RijndaelCipher>(kRijndael160Vector);
                                         },
                                         MakeCipher<RijndaelCipher>};

void RijndaelCipher::ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) {
  const std::size_t keyBytes = sizeBits / 8;
  const std::size_t wholeWords = std::max<std::size_t>((keyBytes + 3) / 4, rijndael::kMinKeyWords);
  const FittedKey k = FitKey(key, keyBytes, 4 * wholeWords, 4 * rijndael::kMaxKeyWords);
  rijndael::ScheduleKey(k.bytes.data(), wholeWords, schedule_);
}

}  // namespace cipher
