// The errors that the cipher and hash classes raise, and their messages.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace cipher {

// Base of every error the cipher and hash classes raise; it carries an English message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Misuse or failure of a cipher object.
class CipherError : public Exception {
 public:
  using Exception::Exception;
};

// A block cipher used before it has a key.
class BlockCipherError : public CipherError {
 public:
  using CipherError::CipherError;
};

// Misuse or failure of a hash object.
class HashError : public Exception {
 public:
  using Exception::Exception;
};

// The messages of those errors.
inline constexpr char kInvalidKeySize[] = "Invalid key size";
inline constexpr char kCipherNotInitialized[] = "Cipher not initialized";
inline constexpr char kHashNotInitialized[] = "Hash not initialized";
inline constexpr char kHashDigestMemory[] = "Unable to allocate sufficient memory for hash digest";

}  // namespace cipher
