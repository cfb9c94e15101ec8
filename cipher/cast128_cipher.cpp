#include "cipher/cast128_cipher.h"

#include "cipher/secure_fill.h"

namespace cipher {
namespace {

// RFC 2144, Appendix B.1: the 128-bit key test.
bool Cast128SelfCheck() {
  constexpr std::uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78,
                                    0x23, 0x45, 0x67, 0x89, 0x34, 0x56, 0x78, 0x9A};
  constexpr std::uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  constexpr std::uint8_t expected[8] = {0x23, 0x8B, 0x4F, 0xE5, 0x84, 0x7E, 0x44, 0xB2};
  Cast128Cipher c;
  c.SetKey(key, 128, nullptr);
  std::uint8_t block[8];
  c.EncryptBlock(plain, block);
  if (!std::equal(block, block + 8, expected)) return false;
  c.DecryptBlock(block, block);
  return std::equal(block, block + 8, plain);
}

}  // namespace

const CipherClass Cast128Cipher::kClass{7, "Cast128", 128, 64, Cast128SelfCheck, MakeCipher<Cast128Cipher>};

Cast128Cipher::Cast128Cipher(Component* owner) : BlockCipher64(owner) { WipeSchedule(); }

Cast128Cipher::~Cast128Cipher() {
  if (hasKey_) WipeSchedule();
}

void Cast128Cipher::WipeSchedule() {
  SecureFill(subkeys_.data(), sizeof subkeys_, 0xFF);
  roundCount_ = 0;
}

void Cast128Cipher::Wipe() {
  WipeSchedule();
  BlockCipher64::Wipe();
}

void Cast128Cipher::ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) {
  roundCount_ = cast128::ScheduleKey(key, sizeBits / 8, subkeys_.data());
}

void Cast128Cipher::ScheduleKeyAndEncryptZero(const std::uint8_t* key, std::uint32_t sizeBits, std::uint8_t* block) {
  roundCount_ = cast128::ScheduleKeyAndEncryptZero(key, sizeBits / 8, subkeys_.data(), block);
}

void Cast128Cipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireKey();
  cast128::EncryptBlock(subkeys_.data(), roundCount_, in, out);
}

void Cast128Cipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireKey();
  cast128::DecryptBlock(subkeys_.data(), roundCount_, in, out);
}

void Cast128Cipher::EncryptWindowsFirstByte(const std::uint8_t* stream, std::size_t count, std::uint8_t* firstBytes) {
  cast128::EncryptWindowsFirstByte(subkeys_.data(), roundCount_, stream, count, firstBytes);
}

}  // namespace cipher
