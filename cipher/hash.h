// Hash classes: the base Hash and Sha1Hash, the digest of the key set-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cipher/component.h"
#include "cipher/errors.h"

namespace cipher {

class Hash;

// What a hash class answers without an object, and how to make an object of exactly that class.
struct HashClass {
  std::int32_t algorithmId;
  std::string_view algorithmName;
  std::int32_t digestBits;
  bool (*selfCheck)();
  // Makes an object of exactly this class that belongs to owner alone: the owner destroys it when
  // it goes itself, unless it has been destroyed (with delete) before. Nothing else owns it.
  Hash& (*create)(Component& owner);
};

class Hash : public Component {
 public:
  using Component::Component;

  // The base class answers -1, an empty name, -1 bits and a failed self-check, and makes nothing:
  // its create raises HashError(kHashNotInitialized).
  static const HashClass kClass;
  virtual const HashClass& GetClass() const { return kClass; }

  // Read-only properties: the class operations of the object's own class.
  std::int32_t Id() const { return GetClass().algorithmId; }
  std::string_view Algorithm() const { return GetClass().algorithmName; }
  std::int32_t HashSize() const { return GetClass().digestBits; }

  bool Started() const { return started_; }

  // The base forms do nothing.
  virtual void StartDigest() {}
  // Writes DigestBits / 8 bytes into digest.
  virtual void FinishDigest(std::uint8_t* digest) { (void)digest; }
  virtual void Wipe() { started_ = false; }
  virtual void HashBytes(const std::uint8_t* bytes, std::size_t count) { (void)bytes, (void)count; }

  // Feeds the bytes of text, no terminator; a zero byte inside is fed like any other.
  void HashText(std::string_view text);

 protected:
  bool started_ = false;
};

// SHA-1 (FIPS 180-1). One StartDigest gives one digest: FinishDigest ends the digest. The
// compression function is Crypto++'s (with the processor's SHA instructions where it has them);
// the buffering and padding around it are here, which for the short key texts costs a fraction
// of Crypto++'s general-purpose framing.
class Sha1Hash final : public Hash {
 public:
  using Hash::Hash;
  ~Sha1Hash() override;

  static const HashClass kClass;
  const HashClass& GetClass() const override { return kClass; }

  void StartDigest() override;
  void FinishDigest(std::uint8_t* digest) override;  // 20 bytes, then Wipe
  void Wipe() override;
  void HashBytes(const std::uint8_t* bytes, std::size_t count) override;

 private:
  void Compress(const std::uint8_t* block);

  alignas(16) std::uint32_t state_[8];   // five chaining words; Crypto++ wants 16-byte alignment
  alignas(16) std::uint8_t buffer_[64];  // the unfinished block
  std::uint64_t length_ = 0;             // bytes fed since the start
};

}  // namespace cipher
