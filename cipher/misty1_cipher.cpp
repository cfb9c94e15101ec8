#include "cipher/misty1_cipher.h"

#include "cipher/key_fitting.h"
#include "cipher/known_answers.h"

namespace cipher {

const CipherClass Misty1Cipher::kClass{
    12, "Misty1", 128, 64, [] { return CheckKnownAnswer<Misty1Cipher>(kMisty1Vector); }, MakeCipher<Misty1Cipher>};

void Misty1Cipher::ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) {
  const FittedKey k = FitKey(key, sizeBits / 8, 16, 16);
  misty1::ScheduleKey(k.bytes.data(), schedule_);
}

}  // namespace cipher
