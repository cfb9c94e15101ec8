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
    : stored_(stored), byRecord_(stored.size()), drawn_(stored.size(), 0) {}

void SegmentFields::Decipher(std::size_t index) {
  const auto [place, added] = known_.try_emplace(stored_[index], index);
  byRecord_[index] = added ? platform::ByteSetToText(DecodeField(stored_[index])) : byRecord_[place->second];
  drawn_[index] = 1;
}

}  // namespace app
