#include "app/deciphered_fields.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "app/field_cipher.h"
#include "platform/runtime.h"
#include "platform/text.h"

namespace app {

const RegionFields::Region& RegionFields::Decipher(const platform::Text& stored) {
  if (last_ != nullptr && last_->first == stored) return last_->second;
  const auto [place, added] = known_.try_emplace(stored);
  Region& region = place->second;
  if (added) {
    region.text = platform::ByteSetToText(DecodeField(stored));
    region.holdsRegion = platform::FindText(region.text, region_) != -1;
  }
  last_ = &*place;
  return region;
}

SegmentFields::SegmentFields(const std::vector<platform::Text>& stored, std::int64_t rows)
    : stored_(stored), byRecord_(stored.size()), drawn_(stored.size(), 0) {
  if (rows >= static_cast<std::int64_t>(stored.size())) DecipherAll();
}

void SegmentFields::Decipher(std::size_t index) {
  const auto [place, added] = known_.try_emplace(stored_[index], index);
  byRecord_[index] = added ? platform::ByteSetToText(DecodeField(stored_[index])) : byRecord_[place->second];
  drawn_[index] = 1;
}

void SegmentFields::DecipherAll() {
  // The first slot of each distinct text, deciphered by this thread and its helpers, a run of
  // them at a time, whoever is free taking the next run.
  std::vector<std::size_t> firsts, firstOf(stored_.size());
  for (std::size_t index = 0; index < stored_.size(); ++index) {
    const auto [place, added] = known_.try_emplace(stored_[index], index);
    if (added) firsts.push_back(index);
    firstOf[index] = place->second;
  }
  constexpr std::size_t kRun = 256;
  std::atomic<std::size_t> next{0};
  const auto decipher = [this, &firsts, &next] {
    for (std::size_t from; (from = next.fetch_add(kRun)) < firsts.size();) {
      for (std::size_t i = from; i < std::min(from + kRun, firsts.size()); ++i) {
        byRecord_[firsts[i]] = platform::ByteSetToText(DecodeField(stored_[firsts[i]]));
      }
    }
  };
  // Helpers only off the window thread: a helper's fatal error waits for the window thread, which
  // must not be waiting for the helper. A helper that cannot start leaves its share to the others.
  constexpr std::size_t kMostHelpers = 7;
  const std::size_t threads = platform::OnWindowThread()
                                  ? 1
                                  : std::min({static_cast<std::size_t>(std::thread::hardware_concurrency()),
                                              kMostHelpers + 1, firsts.size() / (4 * kRun)});
  const std::size_t helperCount = threads > 1 ? threads - 1 : 0;
  std::vector<std::thread> helpers;
  for (std::size_t i = 0; i < helperCount; ++i) {
    try {
      helpers.push_back(platform::StartThreadToJoin(decipher));
    } catch (const std::system_error&) {
      break;
    }
  }
  decipher();
  for (std::thread& helper : helpers) helper.join();

  for (std::size_t index = 0; index < stored_.size(); ++index) {
    if (firstOf[index] != index) byRecord_[index] = byRecord_[firstOf[index]];
  }
  std::fill(drawn_.begin(), drawn_.end(), 1);
}

}  // namespace app
