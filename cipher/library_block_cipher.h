// Block cipher classes over Crypto++'s block functions. The library stays in the .cpp files of the
// classes: a class keys its block function there and hands it over behind LibraryBlockFunction,
// so no includer of a class header sees a header of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cipher/block_cipher.h"

namespace cipher {

// One key schedule of a library block function, both directions.
class LibraryBlockFunction {
 public:
  virtual ~LibraryBlockFunction() = default;
  // One block; in may equal out.
  virtual void Encrypt(const std::uint8_t* in, std::uint8_t* out) const = 0;
  virtual void Decrypt(const std::uint8_t* in, std::uint8_t* out) const = 0;
};

// A key schedule of a library block function: from the key bytes and their count, the keyed
// function. A key it cannot take is refused with CipherError(kInvalidKeySize).
using LibraryKeyed = std::unique_ptr<const LibraryBlockFunction>;
using LibraryKeying = LibraryKeyed (*)(const std::uint8_t* key, std::size_t keyBytes);

// Base is BlockCipher64 or BlockCipher128 (or a class between them and the cipher); Derived is
// the final class, which holds the class operations in its kClass; kSchedule keys its block
// function.
template <class Derived, class Base, LibraryKeying kSchedule>
class LibraryBlockCipher : public Base {
 public:
  using Base::Base;

  const CipherClass& GetClass() const override { return Derived::kClass; }

  void ScheduleKey(const std::uint8_t* key, std::uint32_t sizeBits) override {
    function_ = kSchedule(key, sizeBits / 8);
  }
  // Crypto++ overwrites its key schedules with zeros when they are released, here and when the
  // object goes.
  void Wipe() override {
    function_.reset();
    Base::Wipe();
  }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    this->RequireKey();
    function_->Encrypt(in, out);
  }
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    this->RequireKey();
    function_->Decrypt(in, out);
  }

 private:
  LibraryKeyed function_;
};

}  // namespace cipher
