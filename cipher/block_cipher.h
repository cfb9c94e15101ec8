// Block ciphers: the chaining modes over a block function, and the text operations of the field
// cipher, which use 8-bit cipher feedback (CFB-8) whatever chaining mode is set.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "cipher/secure_fill.h"

namespace cipher {

// Chaining mode of EncryptBytes and DecryptBytes.
enum ChainingMode : std::uint8_t { ModeCbc = 0, ModeCfb8 = 1, ModeCfbBlock = 2, ModeOfb = 3, ModeCtr = 4 };

class BlockCipher : public Cipher {
 public:
  explicit BlockCipher(Component* owner = nullptr) : Cipher(owner) {}

  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }

  // Properties: the chaining mode (ModeCbc when made), and the class's block size in bits.
  ChainingMode CipherMode() const { return cipherMode_; }
  void SetCipherMode(ChainingMode mode) { cipherMode_ = mode; }
  std::int32_t BlockSize() const { return GetClass().blockBits; }

  // Builds the class's key schedule from sizeBits / 8 key bytes; the base form does nothing.
  virtual void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) { (void)key, (void)sizeBits; }

  // The IV and the chaining value; the base forms do nothing.
  virtual void ChangeIV(const std::uint8_t* iv) { (void)iv; }
  virtual void ReadChainValue(std::uint8_t* out) const { (void)out; }

  // One block; the whole input is read before the output is written. The base forms do nothing.
  virtual void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) { (void)in, (void)out; }
  virtual void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) { (void)in, (void)out; }

  // The chaining modes, an encrypt and a decrypt for each. The base forms do nothing.
  virtual void EncryptCbc(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void DecryptCbc(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void EncryptFeedback8(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void DecryptFeedback8(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void EncryptFeedbackBlock(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void DecryptFeedbackBlock(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void EncryptOfb(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void DecryptOfb(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void EncryptCtr(const std::uint8_t*, std::uint8_t*, std::size_t) {}
  virtual void DecryptCtr(const std::uint8_t*, std::uint8_t*, std::size_t) {}

  // The mode operation that CipherMode selects; an unknown mode does nothing.
  void EncryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

  // CFB-8 from the current chaining value, and base64. Both raise
  // BlockCipherError(kCipherNotInitialized) while the cipher has no key, before anything else.
  std::string EncryptToText(std::string_view bytes) override;
  std::string DecryptFromText(std::string_view text) override;

 protected:
  // Raises BlockCipherError(kCipherNotInitialized) while the cipher has no key.
  void RequireKey() const {
    if (!hasKey_) throw BlockCipherError(kCipherNotInitialized);
  }

 private:
  ChainingMode cipherMode_ = ModeCbc;
};

// A block cipher of N-byte blocks with its chaining state: chainStart, the IV from which every
// chain starts, and chainValue, the input of the next block encryption. Without an IV, SetKey
// makes the IV the encryption of a zero block under the new key.
//
// The modes keep one rule for a trailing part of a block: its bytes are XORed with the leading
// bytes of the encryption of the chaining value, which stays where it was. CBC and CFB over
// whole blocks move the chain to the last cipher block, OFB to the last keystream block, CTR
// counts the chaining value up as a big-endian number after every block.
template <std::size_t N>
class ChainedBlockCipher : public BlockCipher {
 public:
  static constexpr std::size_t kBlockBytes = N;

  explicit ChainedBlockCipher(Component* owner = nullptr) : BlockCipher(owner) { WipeChain(); }
  ~ChainedBlockCipher() override {
    if (hasKey_) WipeChain();
  }

  static const CipherClass kClass;
  const CipherClass& GetClass() const override { return kClass; }

  // The generic checks, then the key schedule, the IV and a fresh chain.
  void SetKey(const std::uint8_t* key, std::uint32_t sizeBits, const std::uint8_t* iv) override {
    Cipher::SetKey(key, sizeBits, iv);
    if (iv != nullptr) {
      ScheduleKey(key, sizeBits);
      std::copy_n(iv, N, chainStart_.begin());
    } else {
      ScheduleKeyAndEncryptZero(key, sizeBits, chainStart_.data());
    }
    RestartChain();
  }

  void Wipe() override {
    WipeChain();
    BlockCipher::Wipe();
  }

  void RestartChain() override {
    RequireKey();
    chainValue_ = chainStart_;
  }

  void ChangeIV(const std::uint8_t* iv) override {
    RequireKey();
    std::copy_n(iv, N, chainStart_.begin());
    RestartChain();
  }

  void ReadChainValue(std::uint8_t* out) const override {
    RequireKey();
    std::copy_n(chainValue_.begin(), N, out);
  }

  void EncryptFeedback8(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptFeedback8(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void EncryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void EncryptFeedbackBlock(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptFeedbackBlock(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void EncryptOfb(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptOfb(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override { EncryptOfb(in, out, count); }
  void EncryptCtr(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
  void DecryptCtr(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override { EncryptCtr(in, out, count); }

 protected:
  // ScheduleKey, then block := the encryption of the zero block under the new key. A class may
  // interleave the two.
  virtual void ScheduleKeyAndEncryptZero(const std::uint8_t* key, std::uint32_t sizeBits, std::uint8_t* block) {
    ScheduleKey(key, sizeBits);
    std::fill_n(block, N, 0);
    EncryptBlock(block, block);
  }

  // For every i below count: firstBytes[i] := byte 0 of the encryption of the block at
  // stream + i; stream holds count + N - 1 bytes. The blocks are independent of each other, so a
  // class may compute several at once; this form encrypts them one by one.
  virtual void EncryptWindowsFirstByte(const std::uint8_t* stream, std::size_t count, std::uint8_t* firstBytes) {
    std::array<std::uint8_t, N> block;
    for (std::size_t i = 0; i < count; ++i) {
      EncryptBlock(stream + i, block.data());
      firstBytes[i] = block[0];
    }
  }

  std::array<std::uint8_t, N> chainStart_;
  std::array<std::uint8_t, N> chainValue_;

 private:
  void WipeChain() {
    SecureFill(chainStart_.data(), N, 0xFF);
    SecureFill(chainValue_.data(), N, 0xFF);
  }
  // XORs the tail of fewer than N bytes with the encryption of the chaining value; an empty tail
  // costs nothing.
  void XorTail(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
};

using BlockCipher64 = ChainedBlockCipher<8>;
using BlockCipher128 = ChainedBlockCipher<16>;

extern template class ChainedBlockCipher<8>;
extern template class ChainedBlockCipher<16>;

}  // namespace cipher
