#include "cipher/hash.h"

#include <crypto++/sha.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "cipher/primitives/byte_order.h"
#include "cipher/secure_fill.h"

namespace cipher {

const HashClass Hash::kClass{-1, "", -1, [] { return false; },
                             [](Component&) -> Hash& { throw HashError(kHashNotInitialized); }};

void Hash::HashText(std::string_view text) {
  HashBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

namespace {

// FIPS 180-1's example: the digest of "abc".
bool Sha1SelfCheck() {
  constexpr std::array<std::uint8_t, 20> expected = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                                     0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  Sha1Hash hash;
  std::array<std::uint8_t, 20> digest{};
  hash.StartDigest();
  hash.HashText("abc");
  hash.FinishDigest(digest.data());
  return digest == expected;
}

}  // namespace

const HashClass Sha1Hash::kClass{2, "SHA1", 160, Sha1SelfCheck,
                                 [](Component& owner) -> Hash& { return *new Sha1Hash(&owner); }};

Sha1Hash::~Sha1Hash() {
  if (started_) Wipe();
}

void Sha1Hash::StartDigest() {
  Wipe();
  CryptoPP::SHA1::InitState(state_);
  started_ = true;
}

void Sha1Hash::Compress(const std::uint8_t* block) {
  alignas(16) std::uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LoadBigEndian(block + 4 * i);
  CryptoPP::SHA1::Transform(state_, words);
}

void Sha1Hash::HashBytes(const std::uint8_t* bytes, std::size_t count) {
  if (!started_) throw HashError(kHashNotInitialized);
  if (count == 0) return;  // changes nothing; bytes may then be null
  std::size_t used = length_ % 64;
  length_ += count;
  if (used != 0) {
    const std::size_t n = std::min(count, 64 - used);
    std::memcpy(buffer_ + used, bytes, n);
    bytes += n;
    count -= n;
    used += n;
    if (used < 64) return;
    Compress(buffer_);
  }
  for (; count >= 64; bytes += 64, count -= 64) Compress(bytes);
  if (count != 0) std::memcpy(buffer_, bytes, count);
}

void Sha1Hash::FinishDigest(std::uint8_t* digest) {
  if (!started_) throw HashError(kHashNotInitialized);
  // Padding: 0x80, zeros up to 56 bytes into a block, then the message length in bits.
  std::size_t used = length_ % 64;
  buffer_[used++] = 0x80;
  if (used > 56) {
    std::memset(buffer_ + used, 0, 64 - used);
    Compress(buffer_);
    used = 0;
  }
  std::memset(buffer_ + used, 0, 56 - used);
  const std::uint64_t bits = length_ * 8;
  for (int i = 0; i < 8; ++i) buffer_[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Compress(buffer_);
  for (int i = 0; i < 5; ++i) StoreBigEndian(state_[i], digest + 4 * i);
  Wipe();
}

void Sha1Hash::Wipe() {
  SecureFill(state_, sizeof state_, 0);
  SecureFill(buffer_, sizeof buffer_, 0);
  length_ = 0;
  Hash::Wipe();
}

}  // namespace cipher
