// encodebin and decodebin per call, as the number generator makes them: a zeroed result record,
// three argument records, algorithm 2 and a 13-character key text; the result block is freed.
// Field sizes: 4, 7, 12 and 28 bytes (a segment of seven digits is the common case). Then a 7-byte
// field under the ciphers that take the whole 160-bit key, beside CAST-128.
#include <benchmark/benchmark.h>
#include <crypto++/cast.h>
#include <crypto++/sha.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/base64.h"
#include "cipher/cast128_cipher.h"
#include "cipher/commands.h"

namespace {

constexpr char kKeyText[] = "12345.6789012";

std::intptr_t MallocHost(std::int32_t code, std::intptr_t first, std::intptr_t) {
  return code == cipher::kNotifyAllocate ? reinterpret_cast<std::intptr_t>(std::malloc(static_cast<std::size_t>(first)))
                                         : 0;
}

void RegisterHost() {
  cipher::ReceiveHostNotify(cipher::kNotifyRegisterHost, reinterpret_cast<std::intptr_t>(&MallocHost), 0);
}

std::vector<std::uint8_t> ByteSet(std::size_t n) {
  std::vector<std::uint8_t> block(8 + n);
  const std::int32_t header[2] = {1, static_cast<std::int32_t>(n)};
  std::memcpy(block.data(), header, 8);
  for (std::size_t i = 0; i < n; ++i) block[8 + i] = static_cast<std::uint8_t>('0' + i % 10);
  return block;
}

// One call of a command as the generator makes it: a zeroed result record and three arguments.
// Gives the result block, which the caller frees.
void* Call(cipher::CommandEntry command, const cipher::ArgumentRecord& first, std::int32_t algorithm = 2) {
  cipher::ResultRecord result{};
  const cipher::ArgumentRecord args[3] = {first, cipher::TextArgument(kKeyText), cipher::IntegerArgument(algorithm)};
  command(&result, 3, args);
  return const_cast<void*>(cipher::AddressValue(result));
}

std::string EncodeOnce(const std::vector<std::uint8_t>& block, std::int32_t algorithm = 2) {
  RegisterHost();
  auto* text = static_cast<char*>(Call(cipher::encodebin, cipher::ByteSetArgument(block.data()), algorithm));
  std::string s(text);
  std::free(text);
  return s;
}

// Calls of a command on a field of fieldBytes bytes under the algorithm number.
void EncodeCalls(benchmark::State& state, std::size_t fieldBytes, std::int32_t algorithm) {
  RegisterHost();
  const auto block = ByteSet(fieldBytes);
  for (auto _ : state) {
    void* text = Call(cipher::encodebin, cipher::ByteSetArgument(block.data()), algorithm);
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
}

void DecodeCalls(benchmark::State& state, std::size_t fieldBytes, std::int32_t algorithm) {
  RegisterHost();
  const std::string text = EncodeOnce(ByteSet(fieldBytes), algorithm);
  for (auto _ : state) {
    void* bytes = Call(cipher::decodebin, cipher::TextArgument(text.c_str()), algorithm);
    benchmark::DoNotOptimize(bytes);
    std::free(bytes);
  }
}

// Arg: the field's bytes; algorithm 2.
void BM_Encodebin(benchmark::State& state) { EncodeCalls(state, static_cast<std::size_t>(state.range(0)), 2); }
BENCHMARK(BM_Encodebin)->Arg(4)->Arg(7)->Arg(12)->Arg(28);

void BM_Decodebin(benchmark::State& state) { DecodeCalls(state, static_cast<std::size_t>(state.range(0)), 2); }
BENCHMARK(BM_Decodebin)->Arg(4)->Arg(7)->Arg(12)->Arg(28);

// A 7-byte field under algorithm number Arg: CAST-128 (2), and MARS (10), RC6 (15), Rijndael (16)
// and Serpent (17), which take the whole 160-bit digest as their key.
void BM_EncodebinByAlgorithm(benchmark::State& state) {
  EncodeCalls(state, 7, static_cast<std::int32_t>(state.range(0)));
}
BENCHMARK(BM_EncodebinByAlgorithm)->Arg(2)->Arg(10)->Arg(15)->Arg(16)->Arg(17);

void BM_DecodebinByAlgorithm(benchmark::State& state) {
  DecodeCalls(state, 7, static_cast<std::int32_t>(state.range(0)));
}
BENCHMARK(BM_DecodebinByAlgorithm)->Arg(2)->Arg(10)->Arg(15)->Arg(16)->Arg(17);

// The parts of a call: the key set-up of a fresh cipher (SHA-1, key schedule, IV), and the
// deciphering of a field on a keyed one.
void BM_Cast128SetKeyFromText(benchmark::State& state) {
  for (auto _ : state) {
    cipher::Cast128Cipher c;
    c.SetKeyFromText(kKeyText, cipher::Sha1Hash::kClass);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Cast128SetKeyFromText);

void BM_Cast128DecryptFromText(benchmark::State& state) {
  const std::string text = EncodeOnce(ByteSet(static_cast<std::size_t>(state.range(0))));
  cipher::Cast128Cipher c;
  c.SetKeyFromText(kKeyText, cipher::Sha1Hash::kClass);
  for (auto _ : state) {
    c.RestartChain();
    std::string bytes = c.DecryptFromText(text);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_Cast128DecryptFromText)->Arg(7);

// The same 7-byte decode composed from library calls: base64, Crypto++'s SHA-1 and CAST-128
// key schedule, then one block call per byte. The yardstick for the field cipher's own path.
void BM_DecodeComposedFromLibrary(benchmark::State& state) {
  const std::string text = EncodeOnce(ByteSet(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    std::string bytes = cipher::FromBase64Text(text);
    std::uint8_t digest[20];
    CryptoPP::SHA1().CalculateDigest(digest, reinterpret_cast<const std::uint8_t*>(kKeyText), sizeof kKeyText - 1);
    CryptoPP::CAST128::Encryption cast(digest, 16);
    std::uint8_t chain[8] = {}, t[8];
    cast.ProcessBlock(chain);
    for (auto& b : bytes) {
      cast.ProcessBlock(chain, t);
      const auto c = static_cast<std::uint8_t>(b);
      b = static_cast<char>(c ^ t[0]);
      std::memmove(chain, chain + 1, 7);
      chain[7] = c;
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DecodeComposedFromLibrary)->Arg(7);

}  // namespace
