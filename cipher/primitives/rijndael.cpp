// Rijndael's round as four table look-ups a column: each table entry is the MixColumns column of
// one S-box output (InvMixColumns of one inverse S-box output for deciphering), and the other
// three rows' tables are that word rotated. The S-boxes and tables are computed at compile time
// from their definitions: the inverse in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1, then the affine
// map.
#include "cipher/primitives/rijndael.h"

#include <stdexcept>

#include "cipher/primitives/byte_order.h"

namespace cipher::rijndael {
namespace {

constexpr std::uint8_t Times2(std::uint8_t a) { return static_cast<std::uint8_t>(a << 1 ^ (a & 0x80 ? 0x1b : 0)); }

constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  for (; b != 0; b >>= 1, a = Times2(a)) {
    if (b & 1) product ^= a;
  }
  return product;
}

constexpr std::uint8_t RotateLeft8(std::uint8_t a, int n) { return static_cast<std::uint8_t>(a << n | a >> (8 - n)); }

constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return std::uint32_t{b0} << 24 | std::uint32_t{b1} << 16 | std::uint32_t{b2} << 8 | b3;
}

struct Tables {
  std::uint8_t sbox[256];
  std::uint8_t inverseSbox[256];
  std::uint32_t encrypt[256];  // MixColumns' first column times S[x]: 2, 1, 1, 3
  std::uint32_t decrypt[256];  // InvMixColumns' first column times S^-1[x]: 14, 9, 13, 11
};

constexpr Tables BuildTables() {
  Tables t{};
  // Powers of the generator 3 give the logarithms, and with them the inverses.
  std::uint8_t power[255] = {}, logarithm[256] = {};
  std::uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = p;
    logarithm[p] = static_cast<std::uint8_t>(i);
    p = Multiply(p, 3);
  }
  for (int a = 0; a < 256; ++a) {
    const std::uint8_t inverse = a == 0 ? 0 : power[(255 - logarithm[a]) % 255];
    const std::uint8_t s = inverse ^ RotateLeft8(inverse, 1) ^ RotateLeft8(inverse, 2) ^ RotateLeft8(inverse, 3) ^
                           RotateLeft8(inverse, 4) ^ 0x63;
    t.sbox[a] = s;
    t.inverseSbox[s] = static_cast<std::uint8_t>(a);
  }
  for (int a = 0; a < 256; ++a) {
    const std::uint8_t s = t.sbox[a], i = t.inverseSbox[a];
    t.encrypt[a] = Word(Multiply(s, 2), s, s, Multiply(s, 3));
    t.decrypt[a] = Word(Multiply(i, 14), Multiply(i, 9), Multiply(i, 13), Multiply(i, 11));
  }
  return t;
}

constexpr Tables kTables = BuildTables();

constexpr std::uint32_t RotateRight(std::uint32_t x, int n) { return n == 0 ? x : x >> n | x << (32 - n); }

// The table word of the low byte of x for row 0 to 3: row 0's word rotated right by 8 bits a row.
constexpr std::uint32_t Column(const std::uint32_t* table, std::uint32_t x, int row) {
  return RotateRight(table[x & 0xff], 8 * row);
}

std::uint32_t SubWord(std::uint32_t w) {
  const auto& s = kTables.sbox;
  return Word(s[w >> 24], s[w >> 16 & 0xff], s[w >> 8 & 0xff], s[w & 0xff]);
}

// InvMixColumns of one column: the decrypting table gives it for the S-box outputs of its bytes.
std::uint32_t InvMixColumn(std::uint32_t w) {
  const auto& s = kTables.sbox;
  return Column(kTables.decrypt, s[w >> 24], 0) ^ Column(kTables.decrypt, s[w >> 16 & 0xff], 1) ^
         Column(kTables.decrypt, s[w >> 8 & 0xff], 2) ^ Column(kTables.decrypt, s[w & 0xff], 3);
}

// The cipher (kStep 1) or the equivalent inverse cipher (kStep 3): in every round, row i of
// column j comes from column j + kStep * i, which is ShiftRows or InvShiftRows. Column j of a
// round through table (SubBytes and MixColumns, or their inverses, together), and of the last
// round through sbox alone:
template <std::size_t kStep, std::size_t j>
std::uint32_t MixedColumn(const std::uint32_t* table, const std::uint32_t (&s)[4]) {
  return Column(table, s[j] >> 24, 0) ^ Column(table, s[(j + kStep) % 4] >> 16, 1) ^
         Column(table, s[(j + 2 * kStep) % 4] >> 8, 2) ^ Column(table, s[(j + 3 * kStep) % 4], 3);
}

template <std::size_t kStep, std::size_t j>
std::uint32_t SubstitutedColumn(const std::uint8_t* sbox, const std::uint32_t (&s)[4]) {
  return Word(sbox[s[j] >> 24], sbox[s[(j + kStep) % 4] >> 16 & 0xff], sbox[s[(j + 2 * kStep) % 4] >> 8 & 0xff],
              sbox[s[(j + 3 * kStep) % 4] & 0xff]);
}

// All rounds over the round keys rk.
template <std::size_t kStep>
void Rounds(const std::uint32_t* rk, std::uint32_t rounds, const std::uint32_t* table, const std::uint8_t* sbox,
            const std::uint8_t in[16], std::uint8_t out[16]) {
  std::uint32_t s[4] = {LoadBigEndian(in) ^ rk[0], LoadBigEndian(in + 4) ^ rk[1], LoadBigEndian(in + 8) ^ rk[2],
                        LoadBigEndian(in + 12) ^ rk[3]};
  for (std::uint32_t round = 1; round < rounds; ++round) {
    rk += 4;
    const std::uint32_t t[4] = {MixedColumn<kStep, 0>(table, s) ^ rk[0], MixedColumn<kStep, 1>(table, s) ^ rk[1],
                                MixedColumn<kStep, 2>(table, s) ^ rk[2], MixedColumn<kStep, 3>(table, s) ^ rk[3]};
    s[0] = t[0], s[1] = t[1], s[2] = t[2], s[3] = t[3];
  }
  rk += 4;
  StoreBigEndian(SubstitutedColumn<kStep, 0>(sbox, s) ^ rk[0], out);
  StoreBigEndian(SubstitutedColumn<kStep, 1>(sbox, s) ^ rk[1], out + 4);
  StoreBigEndian(SubstitutedColumn<kStep, 2>(sbox, s) ^ rk[2], out + 8);
  StoreBigEndian(SubstitutedColumn<kStep, 3>(sbox, s) ^ rk[3], out + 12);
}

}  // namespace

void ScheduleKey(const std::uint8_t* key, std::size_t keyWords, Key& k) {
  if (keyWords < kMinKeyWords || keyWords > kMaxKeyWords) throw std::invalid_argument("Rijndael key length");
  const std::size_t nk = keyWords;
  k.rounds = static_cast<std::uint32_t>(nk + 6);
  const std::size_t words = 4 * (k.rounds + 1);
  std::uint32_t* w = k.encrypt;
  for (std::size_t i = 0; i < nk; ++i) w[i] = LoadBigEndian(key + 4 * i);
  std::uint8_t roundConstant = 1;
  for (std::size_t i = nk; i < words; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(temp << 8 | temp >> 24) ^ std::uint32_t{roundConstant} << 24;
      roundConstant = Times2(roundConstant);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  // The equivalent inverse cipher: the round keys in reverse order of rounds, the inner ones
  // through InvMixColumns.
  for (std::size_t round = 0; round <= k.rounds; ++round) {
    for (std::size_t j = 0; j < 4; ++j) {
      const std::uint32_t e = w[4 * (k.rounds - round) + j];
      k.decrypt[4 * round + j] = round == 0 || round == k.rounds ? e : InvMixColumn(e);
    }
  }
}

void EncryptBlock(const Key& k, const std::uint8_t in[16], std::uint8_t out[16]) {
  Rounds<1>(k.encrypt, k.rounds, kTables.encrypt, kTables.sbox, in, out);
}

void DecryptBlock(const Key& k, const std::uint8_t in[16], std::uint8_t out[16]) {
  Rounds<3>(k.decrypt, k.rounds, kTables.decrypt, kTables.inverseSbox, in, out);
}

}  // namespace cipher::rijndael
