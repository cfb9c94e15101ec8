#include "cipher/misty1_cipher.h"

#include "cipher/key_fitting.h"
#include "cipher/known_answers.h"

namespace cipher {

const CipherClass Misty1Cipher::kClass{
    12, "Misty1", 128, 64, [] { return CheckKnownAnswer<Misty1Cipher>(kMisty1Vector); }, MakeCipher<Misty1Cipher>};

void Misty1Cipher::ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) {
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

}  // namespace cipher
