#include "cipher/ice_ciphers.h"

#include "cipher/key_fitting.h"
#include "cipher/known_answers.h"

namespace cipher {

const CipherClass IceCipher::kClass{
    6, "Ice", 64, 64, [] { return CheckKnownAnswer<IceCipher>(kIceVector); }, MakeCipher<IceCipher>};
const CipherClass ThinIceCipher::kClass{
    8, "Thin Ice", 64, 64, [] { return CheckKnownAnswer<ThinIceCipher>(kThinIceVector); }, MakeCipher<ThinIceCipher>};
const CipherClass Ice2Cipher::kClass{
    9, "Ice2", 128, 64, [] { return CheckKnownAnswer<Ice2Cipher>(kIce2Vector); }, MakeCipher<Ice2Cipher>};

void IceBaseCipher::ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) {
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

}  // namespace cipher
