#include "app/deciphered_fields.h"

#include "app/field_cipher.h"
#include "platform/text.h"

namespace app {

const RegionFields::Region& RegionFields::Decipher(const platform::Text& stored) {
  const auto [place, added] = known_.try_emplace(stored);
  Region& region = place->second;
  if (added) {
    region.text = platform::ByteSetToText(DecodeField(stored));
    region.holdsRegion = platform::FindText(region.text, region_) != -1;
  }
  return region;
}

SegmentFields::SegmentFields(const std::vector<platform::Text>& stored)
    : stored_(stored), byRecord_(stored.size(), nullptr) {}

std::string_view SegmentFields::Of(std::int32_t k) {
  const platform::Text*& segment = byRecord_[static_cast<std::size_t>(k - 1)];
  if (segment == nullptr) {
    const platform::Text& stored = stored_[static_cast<std::size_t>(k - 1)];
    const auto [place, added] = known_.try_emplace(stored);
    if (added) place->second = platform::ByteSetToText(DecodeField(stored));
    segment = &place->second;
  }
  return *segment;
}

}  // namespace app
