#include "app/shared_state.h"

#include <new>

#include "platform/runtime.h"

namespace app {

std::atomic<std::int32_t> g_recordsFound{0};
std::unique_ptr<TextArray> g_segmentTexts;
std::unique_ptr<TextArray> g_regionTexts;
std::atomic<std::int32_t> g_generationFinished{0};
std::atomic<bool> g_generationRunning{false};

namespace {

std::unique_ptr<TextArray> NewTextArray() {
  try {
    return std::make_unique<TextArray>();
  } catch (const std::bad_alloc&) {
    platform::FatalAllocationError(sizeof(TextArray));
  }
}

}  // namespace

void ResetNumberArrays() {
  for (std::unique_ptr<TextArray>* array : {&g_segmentTexts, &g_regionTexts}) {
    if (*array) {
      (*array)->clear();
    } else {
      *array = NewTextArray();
    }
  }
}

void FreeNumberArrays() {
  if (g_generationRunning.load(std::memory_order_acquire)) return;
  g_segmentTexts.reset();
  g_regionTexts.reset();
}

}  // namespace app
