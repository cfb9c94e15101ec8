// ICE as Matthew Kwan published it in "The Design of the ICE Encryption Algorithm" (1997).
//
// The round function expands the 32-bit right half into four overlapping 10-bit fields, swaps
// the bits that a 20-bit key mask selects between the first and second pair of fields, XORs in
// 40 more key bits and feeds each field through its own 10-to-8-bit S-box. The S-box outputs
// are then scattered over the 32-bit result by a fixed bit permutation. As usual, the
// permutation is folded into four 1024-entry tables of 32-bit words.
#include "cipher/primitives/ice.h"

#include <stdexcept>

#include "cipher/primitives/byte_order.h"
#include "cipher/secure_fill.h"

namespace cipher::ice {
namespace {

// S-box b, row r maps a column c to (c ^ kRowXor[b][r])^7 in GF(2^8) reduced by the
// irreducible polynomial kModulus[b][r] (bit 8 set, so the values are 9-bit numbers).
constexpr unsigned kModulus[4][4] = {
    {333, 313, 505, 369},
    {379, 375, 319, 391},
    {361, 445, 451, 397},
    {397, 425, 395, 505},
};

constexpr unsigned kRowXor[4][4] = {
    {0x83, 0x85, 0x9b, 0xcd},
    {0xcc, 0xa7, 0xad, 0x41},
    {0x4b, 0x2e, 0xd4, 0x33},
    {0xea, 0xcb, 0x2e, 0x04},
};

// The output permutation: bit i of the concatenated S-box outputs (S-box 1 in bits 31..24, down
// to S-box 4 in bits 7..0) moves to the single bit set in kPermutation[i].
constexpr std::uint32_t kPermutation[32] = {
    0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
    0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
    0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
    0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000,
};

// For each round built from one 64-bit piece of key, the key word that supplies the first bit
// of every group of four. The first eight entries serve the piece's rounds in the first half of
// the cipher, the last eight its rounds in the second half.
constexpr int kKeyRotation[16] = {0, 1, 2, 3, 2, 1, 3, 0, 1, 3, 2, 0, 3, 1, 0, 2};

// Product of a and b in GF(2^8) modulo the 9-bit polynomial modulus.
unsigned GfMultiply(unsigned a, unsigned b, unsigned modulus) {
  unsigned product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    b >>= 1;
    a <<= 1;
    if (a & 0x100) a ^= modulus;
  }
  return product;
}

unsigned GfPower7(unsigned x, unsigned modulus) {
  const unsigned x2 = GfMultiply(x, x, modulus);
  const unsigned x3 = GfMultiply(x2, x, modulus);
  const unsigned x6 = GfMultiply(x3, x3, modulus);
  return GfMultiply(x6, x, modulus);
}

std::uint32_t Permute(std::uint32_t x) {
  std::uint32_t result = 0;
  for (int bit = 0; bit < 32; ++bit) {
    if ((x >> bit) & 1) result |= kPermutation[bit];
  }
  return result;
}

// The four S-boxes with the output permutation already applied. Indexed by the 10-bit S-box
// input, whose outer two bits (9 and 0) choose the row and whose middle eight bits the column.
struct SBoxes {
  std::uint32_t box[4][1024];
};

SBoxes BuildSBoxes() {
  SBoxes s{};
  for (unsigned in = 0; in < 1024; ++in) {
    const unsigned row = ((in >> 8) & 2) | (in & 1);
    const unsigned column = (in >> 1) & 0xff;
    for (int b = 0; b < 4; ++b) {
      const std::uint32_t out = GfPower7(column ^ kRowXor[b][row], kModulus[b][row]);
      s.box[b][in] = Permute(out << (24 - 8 * b));
    }
  }
  return s;
}

// Built on first use; the initialisation of a function-local static is thread-safe, and the
// tables are never written again.
const SBoxes& Tables() {
  static const SBoxes tables = BuildSBoxes();
  return tables;
}

template <typename Subkey>
std::uint32_t RoundFunction(std::uint32_t x, const Subkey& k, const SBoxes& s) {
  // Four overlapping 10-bit fields of x: bits 24..33 (bits 32 and 33 wrap round to 0 and 1),
  // 16..25, 8..17 and 0..9. The first two form the left 20 bits, the last two the right.
  std::uint32_t left = ((((x >> 24) | (x << 8)) & 0x3ff) << 10) | ((x >> 16) & 0x3ff);
  std::uint32_t right = (((x >> 8) & 0x3ff) << 10) | (x & 0x3ff);

  // Keyed permutation: where the mask has a 1, the left and right bits trade places.
  const std::uint32_t swapped = (left ^ right) & k.swap;
  left ^= swapped ^ k.xorLeft;
  right ^= swapped ^ k.xorRight;

  // The indices are masked to 10 bits because a wiped schedule holds all-ones words, wider than
  // the 20 bits Set() writes; encrypting under it must still stay inside the tables.
  return s.box[0][(left >> 10) & 0x3ff] | s.box[1][left & 0x3ff] | s.box[2][(right >> 10) & 0x3ff] |
         s.box[3][right & 0x3ff];
}

// Fills eight consecutive subkeys from a 64-bit piece of key held as four 16-bit words, words[3]
// being the piece's first two bytes. Each subkey bit is the low bit of one word, taken from the
// four words in turn starting at the one the rotation entry names, and fills the three 20-bit
// subkey words four bits at a time in the order xorLeft, xorRight, swap, xorLeft, ... The word
// is then rotated right by one with the bit that wraps round inverted. The words are left as
// they end up, for the next call to continue from.
template <typename Subkey>
void BuildEightRounds(Subkey* subkeys, std::uint16_t words[4], const int* rotation) {
  for (int round = 0; round < 8; ++round) {
    std::uint32_t parts[3] = {0, 0, 0};
    for (int group = 0; group < 15; ++group) {
      std::uint32_t& part = parts[group % 3];
      for (int k = 0; k < 4; ++k) {
        std::uint16_t& word = words[(rotation[round] + k) & 3];
        const unsigned bit = word & 1u;
        part = (part << 1) | bit;
        word = static_cast<std::uint16_t>((word >> 1) | ((bit ^ 1u) << 15));
      }
    }
    subkeys[round] = {parts[0], parts[1], parts[2]};
  }
}

}  // namespace

IceKey::IceKey(int level) : level_(level), rounds_(level == 0 ? 8 : 16 * level), schedule_{} {
  if (level < 0 || level > 2) throw std::invalid_argument("ICE level must be 0, 1 or 2");
  Tables();  // Builds the shared S-boxes now rather than inside the first block.
}

std::size_t IceKey::KeyBytes() const { return level_ == 0 ? 8 : 8 * static_cast<std::size_t>(level_); }

void IceKey::Set(const std::uint8_t* key) {
  // The key is read in 8-byte pieces. With R rounds, piece n gives rounds 8n..8n+7 and then,
  // carrying on from its words as that left them, rounds R-8-8n..R-1-8n. Thin-ICE has only the
  // first eight rounds, built as ICE builds its first eight.
  const int pieces = level_ == 0 ? 1 : level_;
  for (int n = 0; n < pieces; ++n) {
    const std::uint8_t* piece = key + 8 * n;
    std::uint16_t words[4];
    for (int w = 0; w < 4; ++w) {
      words[3 - w] = static_cast<std::uint16_t>(piece[2 * w] << 8 | piece[2 * w + 1]);
    }
    BuildEightRounds(schedule_ + 8 * n, words, kKeyRotation);
    if (level_ != 0) BuildEightRounds(schedule_ + rounds_ - 8 - 8 * n, words, kKeyRotation + 8);
  }
}

// The halves trade places after every round but the last, so after an even number of rounds
// the block comes out right half first.
void IceKey::Encrypt(const std::uint8_t in[8], std::uint8_t out[8]) const {
  const SBoxes& s = Tables();
  std::uint32_t l = LoadBigEndian(in);
  std::uint32_t r = LoadBigEndian(in + 4);
  for (int i = 0; i < rounds_; i += 2) {
    l ^= RoundFunction(r, schedule_[i], s);
    r ^= RoundFunction(l, schedule_[i + 1], s);
  }
  StoreBigEndian(r, out);
  StoreBigEndian(l, out + 4);
}

void IceKey::Decrypt(const std::uint8_t in[8], std::uint8_t out[8]) const {
  const SBoxes& s = Tables();
  std::uint32_t l = LoadBigEndian(in);
  std::uint32_t r = LoadBigEndian(in + 4);
  for (int i = rounds_ - 1; i > 0; i -= 2) {
    l ^= RoundFunction(r, schedule_[i], s);
    r ^= RoundFunction(l, schedule_[i - 1], s);
  }
  StoreBigEndian(r, out);
  StoreBigEndian(l, out + 4);
}

void IceKey::Wipe() { SecureFill(schedule_, sizeof schedule_, 0xFF); }

}  // namespace cipher::ice
