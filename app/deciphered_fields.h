// Stored fields deciphered once each. The field cipher is deterministic: equal stored texts
// decipher to equal bytes, so within one generation each distinct stored text goes through
// decodebin once and its text is reused for every record or row that holds it.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/codec.h"

namespace app {

// The region fields of a walk: each deciphered region text, and whether the chosen region name
// occurs in it (the text functions' find, which steps by characters), worked out once per
// distinct stored text.
class RegionFields {
 public:
  explicit RegionFields(platform::Text region) : region_(std::move(region)) {}

  struct Region {
    platform::Text text;  // the deciphered region text, cut at its first zero byte
    bool holdsRegion;
  };
  // The stored "Area" text deciphered; the reference stays valid as long as this object.
  const Region& Decipher(const platform::Text& stored);

 private:
  platform::Text region_;
  std::unordered_map<platform::Text, Region> known_;
  // The text asked for last, and its entry: records of one region mostly follow each other.
  const std::pair<const platform::Text, Region>* last_ = nullptr;
};

// The segments of the taken records, each deciphered once: one decodebin for each distinct stored
// text, however many records hold it and however often they are drawn. A record's segment is kept
// in its own slot once deciphered, so that a million draws read one array. When the rows to make
// outnumber the records, nearly every record gets drawn: then every distinct text is deciphered
// before the first row, on helper threads off the window thread (the calls are independent of
// each other); else each when a row first draws it.
class SegmentFields {
 public:
  // stored: the taken records' stored "Number" texts, item k at index k - 1; must outlive this.
  SegmentFields(const std::vector<platform::Text>& stored, std::int64_t rows);

  // The deciphered segment of record k (from 1), cut at its first zero byte.
  std::string_view Of(std::int32_t k) {
    const auto index = static_cast<std::size_t>(k - 1);
    if (!drawn_[index]) Decipher(index);
    return byRecord_[index];
  }

 private:
  void Decipher(std::size_t index);
  // Deciphers every distinct stored text at once.
  void DecipherAll();

  const std::vector<platform::Text>& stored_;
  std::vector<platform::Text> byRecord_;
  std::vector<std::uint8_t> drawn_;
  // The slot that first held each distinct stored text's segment, keyed by the stored text.
  std::unordered_map<std::string_view, std::size_t> known_;
};

}  // namespace app
