// Rijndael with 128-bit blocks, as Daemen and Rijmen published it ("AES Proposal: Rijndael"):
// keys of 4 to 8 32-bit words (128, 160, 192, 224 or 256 bits) and Nk + 6 rounds. AES (FIPS-197)
// is its 128, 192 and 256-bit part; the 160 and 224-bit keys are Rijndael's alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cipher::rijndael {

inline constexpr std::size_t kMinKeyWords = 4;
inline constexpr std::size_t kMaxKeyWords = 8;
inline constexpr std::size_t kMaxRounds = kMaxKeyWords + 6;

// The round keys of one key, as big-endian words of the state's columns: those of the cipher,
// and those of the equivalent inverse cipher (InvMixColumns applied to the inner ones).
struct Key {
  std::uint32_t encrypt[4 * (kMaxRounds + 1)];
  std::uint32_t decrypt[4 * (kMaxRounds + 1)];
  std::uint32_t rounds;
};

// Builds k from keyWords words of key (4 to 8; any other count throws std::invalid_argument).
void ScheduleKey(const std::uint8_t* key, std::size_t keyWords, Key& k);

// One 16-byte block in FIPS-197's byte order (byte 0 is the first byte of the state's first
// column). in may equal out.
void EncryptBlock(const Key& k, const std::uint8_t in[16], std::uint8_t out[16]);
void DecryptBlock(const Key& k, const std::uint8_t in[16], std::uint8_t out[16]);

}  // namespace cipher::rijndael
