#include "cipher/block_cipher.h"

#include <cstring>

#include "cipher/base64.h"

namespace cipher {

const CipherClass BlockCipher::kClass{
    -1, "", -1, -1, [] { return false; }, [] { return std::unique_ptr<Cipher>(); }};

template <std::size_t N>
const CipherClass ChainedBlockCipher<N>::kClass{-1,
                                                "",
                                                -1,
                                                static_cast<std::int32_t>(N * 8),
                                                [] { return false; },
                                                [] { return std::unique_ptr<Cipher>(); }};

void BlockCipher::EncryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  switch (cipherMode_) {
    case ModeCbc:
      EncryptCbc(in, out, count);
      break;
    case ModeCfb8:
      EncryptFeedback8(in, out, count);
      break;
    case ModeCfbBlock:
      EncryptFeedbackBlock(in, out, count);
      break;
    case ModeOfb:
      EncryptOfb(in, out, count);
      break;
    case ModeCtr:
      EncryptCtr(in, out, count);
      break;
  }
}

void BlockCipher::DecryptBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  switch (cipherMode_) {
    case ModeCbc:
      DecryptCbc(in, out, count);
      break;
    case ModeCfb8:
      DecryptFeedback8(in, out, count);
      break;
    case ModeCfbBlock:
      DecryptFeedbackBlock(in, out, count);
      break;
    case ModeOfb:
      DecryptOfb(in, out, count);
      break;
    case ModeCtr:
      DecryptCtr(in, out, count);
      break;
  }
}

std::string BlockCipher::EncryptToText(std::string_view bytes) {
  RequireKey();
  // Encipher through a small buffer and encode it as it fills; the buffer holds a whole number of
  // base64 groups, so the pieces of text join up to the text of the whole. Each piece of it is
  // cleared first: a class whose feedback writes nothing (this one) gives zero bytes.
  constexpr std::size_t kChunk = 3 * 64;
  std::uint8_t buffer[kChunk];
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  char* out = text.data();
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t n = std::min(kChunk, bytes.size() - done);
    std::memset(buffer, 0, n);
    EncryptFeedback8(in + done, buffer, n);
    out += EncodeBase64(buffer, out, n);
    done += n;
  }
  return text;
}

std::string BlockCipher::DecryptFromText(std::string_view text) {
  RequireKey();
  std::string bytes = FromBase64Text(text);
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  DecryptFeedback8(data, data, bytes.size());
  return bytes;
}

template <std::size_t N>
void ChainedBlockCipher<N>::EncryptFeedback8(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  std::array<std::uint8_t, N> t;
  for (std::size_t i = 0; i < count; ++i) {
    EncryptBlock(chainValue_.data(), t.data());
    const std::uint8_t c = in[i] ^ t[0];
    out[i] = c;
    std::memmove(chainValue_.data(), chainValue_.data() + 1, N - 1);
    chainValue_[N - 1] = c;
  }
}

template <std::size_t N>
void ChainedBlockCipher<N>::DecryptFeedback8(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  // Deciphering byte i encrypts the N bytes that precede cipher byte i in the stream "chain value,
  // then the cipher bytes": every block input is known before the loop, so the blocks go to
  // EncryptWindowsFirstByte in chunks, which may compute several at once.
  constexpr std::size_t kChunk = 256;
  std::uint8_t window[N + kChunk];
  std::uint8_t keystream[kChunk];
  std::memcpy(window, chainValue_.data(), N);
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(kChunk, count - done);
    std::memcpy(window + N, in + done, n);
    EncryptWindowsFirstByte(window, n, keystream);
    for (std::size_t j = 0; j < n; ++j) out[done + j] = window[N + j] ^ keystream[j];
    std::memmove(window, window + n, N);  // the last N cipher bytes chain on
    done += n;
  }
  std::memcpy(chainValue_.data(), window, N);
}

template <std::size_t N>
void ChainedBlockCipher<N>::XorTail(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (count == 0) return;  // whole blocks only: no block to encrypt
  std::array<std::uint8_t, N> t;
  EncryptBlock(chainValue_.data(), t.data());
  for (std::size_t j = 0; j < count; ++j) out[j] = in[j] ^ t[j];
}

template <std::size_t N>
void ChainedBlockCipher<N>::EncryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  std::array<std::uint8_t, N> x;
  std::size_t i = 0;
  for (; i + N <= count; i += N) {
    for (std::size_t j = 0; j < N; ++j) x[j] = in[i + j] ^ chainValue_[j];
    EncryptBlock(x.data(), chainValue_.data());
    std::copy_n(chainValue_.begin(), N, out + i);
  }
  XorTail(in + i, out + i, count - i);
}

template <std::size_t N>
void ChainedBlockCipher<N>::DecryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  std::array<std::uint8_t, N> c, x;
  std::size_t i = 0;
  for (; i + N <= count; i += N) {
    std::copy_n(in + i, N, c.begin());
    DecryptBlock(c.data(), x.data());
    for (std::size_t j = 0; j < N; ++j) out[i + j] = x[j] ^ chainValue_[j];
    chainValue_ = c;
  }
  XorTail(in + i, out + i, count - i);
}

template <std::size_t N>
void ChainedBlockCipher<N>::EncryptFeedbackBlock(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  std::array<std::uint8_t, N> t;
  std::size_t i = 0;
  for (; i + N <= count; i += N) {
    EncryptBlock(chainValue_.data(), t.data());
    for (std::size_t j = 0; j < N; ++j) chainValue_[j] = out[i + j] = in[i + j] ^ t[j];
  }
  XorTail(in + i, out + i, count - i);
}

template <std::size_t N>
void ChainedBlockCipher<N>::DecryptFeedbackBlock(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  std::array<std::uint8_t, N> t;
  std::size_t i = 0;
  for (; i + N <= count; i += N) {
    EncryptBlock(chainValue_.data(), t.data());
    for (std::size_t j = 0; j < N; ++j) {
      const std::uint8_t c = in[i + j];
      out[i + j] = c ^ t[j];
      chainValue_[j] = c;
    }
  }
  XorTail(in + i, out + i, count - i);
}

template <std::size_t N>
void ChainedBlockCipher<N>::EncryptOfb(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  std::size_t i = 0;
  for (; i + N <= count; i += N) {
    EncryptBlock(chainValue_.data(), chainValue_.data());
    for (std::size_t j = 0; j < N; ++j) out[i + j] = in[i + j] ^ chainValue_[j];
  }
  XorTail(in + i, out + i, count - i);
}

template <std::size_t N>
void ChainedBlockCipher<N>::EncryptCtr(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  RequireKey();
  std::array<std::uint8_t, N> t;
  std::size_t i = 0;
  for (; i + N <= count; i += N) {
    EncryptBlock(chainValue_.data(), t.data());
    for (std::size_t j = 0; j < N; ++j) out[i + j] = in[i + j] ^ t[j];
    for (std::size_t j = N; j-- > 0;) {
      if (++chainValue_[j] != 0) break;
    }
  }
  XorTail(in + i, out + i, count - i);
}

template class ChainedBlockCipher<8>;
template class ChainedBlockCipher<16>;

}  // namespace cipher
