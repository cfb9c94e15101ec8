// The ciphers that the key set-up hands a 160-bit key, against published vectors at every key
// length each of them has, through the cipher classes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cipher/algorithms.h"
#include "cipher/block_cipher.h"
#include "cipher/known_answers.h"
#include "tests/cipher/hex.h"

namespace cipher {
namespace {

using testing::Hex;

struct Vector {
  std::int32_t algorithm;  // the commands' algorithm number
  const char* key;         // all its bits are the key
  const char* plain;
  const char* cipher;
};

const Vector kVectors[] = {
    // Rijndael (16). FIPS-197, Appendix C.1 to C.3.
    {16, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {16, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {16, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
    // Gladman's Rijndael vectors for the 128-bit block at all five key lengths (FIPS-197
    // Appendix B's key and block, the key lengthened), 160 and 224 bits among them.
    {16, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160", "3243f6a8885a308d313198a2e0370734",
     "231d844639b31b412211cfe93712b880"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5", "3243f6a8885a308d313198a2e0370734",
     "f9fb29aefc384a250340d833b87ebc00"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d90", "3243f6a8885a308d313198a2e0370734",
     "8faa8fe4dee9eb17caa4797502fc9d3f"},
    {16, "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe", "3243f6a8885a308d313198a2e0370734",
     "1a6e6c2c662e7da6501ffb62bc9e93f3"},
    // The Rijndael submission's table test, ecb_tbl.txt (as Crypto++'s TestData/rijndael.dat
    // carries it).
    {16, "00010203050607080a0b0c0d0f101112", "506812a45f08c889b97f5980038b8359", "d8f532538289ef7d06b506a4fd5be9c9"},
    {16, "00010203050607080a0b0c0d0f10111214151617191a1b1c", "2d33eef2c0430a8a9ebf45e809c40bb6",
     "dff4945e0336df4c1c56bc700eff837f"},
    {16, "00010203050607080a0b0c0d0f10111214151617191a1b1c1e1f202123242526", "834eadfccac7e1b30664b1aba44815ab",
     "1946dabf6a03a2a2c3d0b05080aed6fc"},
};

TEST(PublishedVectors, EveryKeyLengthEnciphersAndDeciphersAsPublished) {
  for (const Vector& v : kVectors) {
    const std::vector<std::uint8_t> key = FromHex(v.key), plain = FromHex(v.plain);
    auto object = CipherClassForAlgorithm(v.algorithm)->create();
    auto& c = dynamic_cast<BlockCipher&>(*object);
    c.SetKey(key.data(), static_cast<std::uint32_t>(key.size() * 8), nullptr);
    std::vector<std::uint8_t> block(plain.size());
    c.EncryptBlock(plain.data(), block.data());
    EXPECT_EQ(Hex(block), v.cipher) << v.algorithm << ", key " << v.key;
    c.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, plain) << v.algorithm << ", key " << v.key;
  }
}

}  // namespace
}  // namespace cipher
