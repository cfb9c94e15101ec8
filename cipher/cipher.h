// The base of every cipher class, and the key set-up from a key text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cipher/component.h"
#include "cipher/errors.h"
#include "cipher/hash.h"

namespace cipher {

class Cipher;

// What a cipher class answers without an object, and how to make an object of exactly that class.
struct CipherClass {
  std::int32_t algorithmId;             // the classes' own numbering, not the command's algorithm number
  std::string_view algorithmName;       // display name
  std::int32_t maxKeyBits;              // longest key in bits
  std::int32_t blockBits;               // block size in bits; -1 for a class without blocks
  bool (*selfCheck)();                  // known-answer test
  std::unique_ptr<Cipher> (*create)();  // an object without an owner, the caller's alone
};

// The create of cipher class C: a new object of the class, without an owner.
template <class C>
std::unique_ptr<Cipher> MakeCipher() {
  return std::make_unique<C>();
}

// A cipher object is made without a key. SetKey (or SetKeyFromText) gives it one, Wipe takes it
// away and overwrites the key material; destruction wipes a cipher that still has a key. Each
// level of the class tree puts its own fields into the wiped state when it is constructed, so a
// new object is always in its class's wiped state, and overwrites them when it is destroyed with
// a key (a virtual Wipe no longer reaches the levels below while the object is destroyed).
class Cipher : public Component {
 public:
  explicit Cipher(Component* owner = nullptr) : Component(owner) {}
  ~Cipher() override = default;

  // The base class answers -1, an empty name, -1 bits and a failed self-check, and makes nothing.
  static const CipherClass kClass;
  virtual const CipherClass& GetClass() const { return kClass; }

  // Read-only properties: the class operations of the object's own class.
  std::int32_t Id() const { return GetClass().algorithmId; }
  std::string_view Algorithm() const { return GetClass().algorithmName; }
  std::int32_t MaxKeySize() const { return GetClass().maxKeyBits; }

  bool HasKey() const { return hasKey_; }

  // Hashes the bytes of keyText with an object of class hash and hands the leading
  // min(MaxKeySize, digest bits) bits of the digest to SetKey, without an IV. Any failure on the
  // way raises CipherError(kHashDigestMemory). A key the cipher had is wiped first.
  void SetKeyFromText(std::string_view keyText, const HashClass& hash);

  // Wipes a key the cipher has, then refuses with CipherError(kInvalidKeySize) a size of 0, one
  // that is not a multiple of 4, or one above MaxKeySize; else the cipher has a key. The key is
  // the first sizeBits / 8 bytes at key. Classes extend this to build their own key schedule.
  virtual void SetKey(const std::uint8_t* key, std::uint32_t sizeBits, const std::uint8_t* iv);

  // Overwrites the key material and chaining state and clears HasKey, as the last step.
  virtual void Wipe();

  virtual void RestartChain() {}
  virtual void EncryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  virtual void DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

  // The base forms encipher with EncryptBytes and give the base64 text of the result, and decode
  // the base64 text and decipher it in place with DecryptBytes.
  virtual std::string EncryptToText(std::string_view bytes);
  virtual std::string DecryptFromText(std::string_view text);

 protected:
  bool hasKey_ = false;
};

}  // namespace cipher
