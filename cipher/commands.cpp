/*
 * Implements the command interface to a host: command and constant tables, conversions between
 * argument records and addresses or integers, the host callback, and the two commands. Records
 * carry an address or a 32-bit integer in their value bytes. Result blocks are allocated through
 * CallHost, so the host must register through ReceiveHostNotify first; until then allocation
 * yields null and no result is written. encodebin reads a byte-set block, keys a cipher from the
 * key text with SHA-1 and returns base64 ciphertext; decodebin does the reverse.
 */
#include "cipher/commands.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "cipher/algorithms.h"
#include "command_texts.h"

namespace cipher {
namespace {

// Atomic with release and acquire, so a callback stored on one thread is seen whole by calls on
// another.
std::atomic<HostNotify> g_hostNotify{nullptr};

// The order matches the arguments array: 0 the data, 1 the key text, 2 the algorithm number, as
// KeyedCipher and the commands read them.
constexpr ArgumentDescription kEncodeArguments[] = {
    {texts::ARG_BYTES_TO_ENCRYPT, kTypeByteSet},
    {texts::ARG_KEY, kTypeText},
    {texts::ARG_ALGORITHM, kTypeInteger},
};

constexpr ArgumentDescription kDecodeArguments[] = {
    {texts::ARG_TEXT_TO_DECRYPT, kTypeText},
    {texts::ARG_KEY, kTypeText},
    {texts::ARG_ALGORITHM, kTypeInteger},
};

// The commands the system does not use are reserved: unnamed, and they write no result.
void Reserved(ResultRecord*, std::int32_t, const ArgumentRecord*) {}

constexpr std::array<CommandDescription, kCommandCount> MakeDescriptions() {
  std::array<CommandDescription, kCommandCount> table{};
  // Every slot starts empty and only the two command slots are overwritten, so all other indices
  // stay reserved.
  table.fill(CommandDescription{"", "", "", 0, {}});
  table[kEncodeCommand] = {texts::ENCODE_NAME, "encodebin", texts::ENCODE_EXPLANATION, kTypeText, kEncodeArguments};
  table[kDecodeCommand] = {texts::DECODE_NAME, "decodebin", texts::DECODE_EXPLANATION, kTypeByteSet, kDecodeArguments};
  return table;
}

constexpr std::array<CommandEntry, kCommandCount> MakeEntries() {
  std::array<CommandEntry, kCommandCount> table{};
  table.fill(Reserved);
  table[kEncodeCommand] = encodebin;
  table[kDecodeCommand] = decodebin;
  return table;
}

constexpr std::array<CommandDescription, kCommandCount> kDescriptions = MakeDescriptions();
constexpr std::array<CommandEntry, kCommandCount> kEntries = MakeEntries();

// These are the command's algorithm numbers, which are not the classes' own ids.
constexpr ConstantDescription kConstants[] = {
    {texts::CONSTANT_1, "Blowfish", 1},    {texts::CONSTANT_2, "Cast128", 2},
    {texts::CONSTANT_3, "Cast256", 3},     {texts::CONSTANT_4, "DES", 4},
    {texts::CONSTANT_5, "_3DES", 5},       {texts::CONSTANT_6, "Ice", 6},
    {texts::CONSTANT_7, "ThinIce", 7},     {texts::CONSTANT_8, "Ice2", 8},
    {texts::CONSTANT_9, "IDEA", 9},        {texts::CONSTANT_10, "MARS", 10},
    {texts::CONSTANT_11, "Misty1", 11},    {texts::CONSTANT_12, "RC2", 12},
    {texts::CONSTANT_13, "RC4", 13},       {texts::CONSTANT_14, "RC5", 14},
    {texts::CONSTANT_15, "RC6", 15},       {texts::CONSTANT_16, "Rijndael_AES", 16},
    {texts::CONSTANT_17, "Serpent", 17},   {texts::CONSTANT_18, "TEA", 18},
    {texts::CONSTANT_19, "Twofish", 19},   {texts::CONSTANT_20, "gost", 20},
    {texts::CONSTANT_21, "Haval", 21},     {texts::CONSTANT_22, "MD4", 22},
    {texts::CONSTANT_23, "MD5", 23},       {texts::CONSTANT_24, "RipeMD128", 24},
    {texts::CONSTANT_25, "RipeMD160", 25}, {texts::CONSTANT_26, "SHA1", 26},
    {texts::CONSTANT_27, "SHA256", 27},    {texts::CONSTANT_28, "SHA384", 28},
    {texts::CONSTANT_29, "SHA512", 29},    {texts::CONSTANT_30, "Tiger", 30},
    {texts::CONSTANT_31, "CRC32", 31},
};

// The cipher object of one call, keyed from the key text; null for an algorithm number outside
// the table.
std::unique_ptr<Cipher> KeyedCipher(const ArgumentRecord* arguments) {
  // The algorithm comes from argument 2 and the key text from argument 1, read up to its
  // terminating zero; the key is always hashed with SHA-1.
  const CipherClass* cls = CipherClassForAlgorithm(IntegerValue(arguments[2]));
  if (cls == nullptr) return nullptr;
  std::unique_ptr<Cipher> c = cls->create();
  const std::string keyText(static_cast<const char*>(AddressValue(arguments[1])));
  c->SetKeyFromText(keyText, Sha1Hash::kClass);
  return c;
}

// Writes the block's address into the value of the result record, never its type code.
void WriteResult(ResultRecord* result, void* block) {
  // A null block leaves the result record as the host gave it.
  if (block == nullptr) return;
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  std::memcpy(result->value, &address, sizeof address);
}

}  // namespace

namespace {

ArgumentRecord AddressArgument(const void* address, std::uint32_t typeCode) {
  // Zero-initialising keeps any value bytes beyond the address at zero.
  ArgumentRecord r{};
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  std::memcpy(r.value, &value, sizeof value);
  r.typeCode = typeCode;
  return r;
}

}  // namespace

ArgumentRecord TextArgument(const char* text) { return AddressArgument(text, kTypeText); }
ArgumentRecord ByteSetArgument(const void* block) { return AddressArgument(block, kTypeByteSet); }

ArgumentRecord IntegerArgument(std::int32_t value) {
  ArgumentRecord r{};
  // The integer occupies the leading 4 bytes of value, which IntegerValue reads back.
  std::memcpy(r.value, &value, sizeof value);
  r.typeCode = kTypeInteger;
  return r;
}

const void* AddressValue(const ArgumentRecord& record) {
  std::uintptr_t address;
  std::memcpy(&address, record.value, sizeof address);
  return reinterpret_cast<const void*>(address);
}

std::int32_t IntegerValue(const ArgumentRecord& record) {
  std::int32_t value;
  std::memcpy(&value, record.value, sizeof value);
  return value;
}

std::span<const CommandDescription, kCommandCount> CommandDescriptions() { return kDescriptions; }
std::span<const CommandEntry, kCommandCount> CommandEntries() { return kEntries; }
std::span<const ConstantDescription> Constants() { return kConstants; }

std::intptr_t ReceiveHostNotify(std::int32_t code, std::intptr_t first, std::intptr_t /*second*/) {
  // Only the registration code is accepted; any other code returns -1, and the second value is
  // ignored.
  if (code != kNotifyRegisterHost) return -1;
  g_hostNotify.store(reinterpret_cast<HostNotify>(first), std::memory_order_release);
  return 0;
}

std::intptr_t CallHost(std::int32_t code, std::intptr_t first, std::intptr_t second) {
  const HostNotify notify = g_hostNotify.load(std::memory_order_acquire);
  // Without a registered host every call returns 0, which the allocations read as a null block.
  return notify == nullptr ? 0 : notify(code, first, second);
}

// The block holds an int32 dimension count, one uint32 size per dimension, then the bytes; count
// is the product of the sizes. With 2 dimensions of 3 and 4, count is 12 and the bytes start 12
// bytes in. A product of 2^31 or more comes out negative, which encodebin refuses.
const std::uint8_t* ReadByteSetArgument(const void* block, std::int32_t& count) {
  const auto* p = static_cast<const std::uint8_t*>(block);
  std::int32_t dimensions;
  std::memcpy(&dimensions, p, sizeof dimensions);
  const std::size_t sizes = dimensions > 0 ? static_cast<std::size_t>(dimensions) : 0;
  std::uint32_t product = 1;  // 32-bit arithmetic, wrapping like the run time's
  for (std::size_t d = 0; d < sizes; ++d) {
    std::uint32_t size;
    std::memcpy(&size, p + 4 + 4 * d, sizeof size);
    product *= size;
  }
  count = static_cast<std::int32_t>(product);
  return p + 4 + 4 * sizes;
}

void* MakeTextResult(const char* text) {
  // Empty text gives no block; the block holds n + 1 bytes so the terminating zero is copied too.
  if (text == nullptr || text[0] == '\0') return nullptr;
  const std::size_t n = std::strlen(text);
  auto* block = reinterpret_cast<char*>(CallHost(kNotifyAllocate, static_cast<std::intptr_t>(n + 1), 0));
  if (block == nullptr) return nullptr;
  std::memcpy(block, text, n + 1);
  return block;
}

void* MakeByteSetResult(const std::uint8_t* bytes, std::int32_t count) {
  if (count <= 0) return nullptr;
  // The block mirrors what ReadByteSetArgument reads: one dimension of count, then the bytes at
  // offset 8, so 5 bytes need 13.
  auto* block = reinterpret_cast<std::uint8_t*>(CallHost(kNotifyAllocate, static_cast<std::intptr_t>(count) + 8, 0));
  if (block == nullptr) return nullptr;
  const std::int32_t header[2] = {1, count};
  std::memcpy(block, header, sizeof header);
  std::memcpy(block + 8, bytes, static_cast<std::size_t>(count));
  return block;
}

void encodebin(ResultRecord* result, std::int32_t /*argumentCount*/, const ArgumentRecord* arguments) {
  const void* block = AddressValue(arguments[0]);
  std::int32_t dimensions;
  std::memcpy(&dimensions, block, sizeof dimensions);
  // Checked here because ReadByteSetArgument would report a product of 1 for a block with no
  // dimensions.
  if (dimensions == 0) return;
  std::int32_t count = 0;
  const std::uint8_t* bytes = ReadByteSetArgument(block, count);
  if (count <= 0) return;

  std::unique_ptr<Cipher> c = KeyedCipher(arguments);
  // An algorithm number outside the table writes no result.
  if (!c) return;
  const std::string text =
      c->EncryptToText(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)));
  // The key schedule is overwritten and the object released before the host allocates the result
  // block.
  c->Wipe();
  c.reset();
  WriteResult(result, MakeTextResult(text.c_str()));
}

void decodebin(ResultRecord* result, std::int32_t /*argumentCount*/, const ArgumentRecord* arguments) {
  const auto* text = static_cast<const char*>(AddressValue(arguments[0]));
  // An empty text writes no result.
  if (text[0] == '\0') return;

  std::unique_ptr<Cipher> c = KeyedCipher(arguments);
  if (!c) return;
  std::string bytes = c->DecryptFromText(text);
  c->Wipe();
  c.reset();
  // An empty decoded result gives a null block, so nothing is written.
  WriteResult(result, MakeByteSetResult(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        static_cast<std::int32_t>(bytes.size())));
}

}  // namespace cipher
