#include "app/handlers.h"

#include <atomic>

#include "app/generator.h"
#include "app/main_window.h"
#include "app/random_source.h"
#include "app/shared_state.h"
#include "app_texts.h"
#include "platform/runtime.h"
#include "platform/window.h"

namespace app {
namespace {

constexpr std::int32_t kWarningWidth = -350;  // exactly 350 pixels
constexpr std::int32_t kRegionPickDelay = 100;

std::atomic<ThreadStarter> g_threadStarter{platform::StartThread};

}  // namespace

void SetThreadStarter(ThreadStarter starter) { g_threadStarter = starter != nullptr ? starter : platform::StartThread; }

void OnStartClicked() {
  if (g_generationRunning.load(std::memory_order_acquire)) return;
  const std::int32_t region = platform::ReadInteger(MainWindowUnit(texts::UNIT_REGIONS), platform::kPropSelection);
  const std::int32_t carrier =
      region != 0 ? platform::ReadInteger(MainWindowUnit(texts::UNIT_CARRIERS), platform::kPropSelection) : 0;
  if (region == 0 || carrier == 0) {
    platform::KitMessageBox(texts::MISSING_CHOICE, 0, texts::TITLE_WARNING, MainWindow(), kWarningWidth);
    return;
  }
  SetChoiceListsDisabled(true);
  g_generationRunning.store(true, std::memory_order_release);
  if (!g_threadStarter.load()(GenerationThread)) {
    g_generationRunning.store(false, std::memory_order_release);
    platform::KitMessageBox(texts::THREAD_FAILED, 0, texts::TITLE_WARNING, MainWindow());
    SetChoiceListsDisabled(false);
  }
}

void GenerationThread() {
  RunGeneration();
  g_generationRunning.store(false, std::memory_order_release);
}

void RunGeneration() {
  platform::Unit* carriers = MainWindowUnit(texts::UNIT_CARRIERS);
  platform::Unit* regions = MainWindowUnit(texts::UNIT_REGIONS);
  const platform::Text carrier =
      platform::EntryText(carriers, platform::ReadInteger(carriers, platform::kPropSelection));
  const platform::Text region = platform::EntryText(regions, platform::ReadInteger(regions, platform::kPropSelection));
  GenerateNumbers(carrier, region);
}

void OnRegionChosen() {
  platform::Unit* carriers = MainWindowUnit(texts::UNIT_CARRIERS);
  if (platform::ReadInteger(carriers, platform::kPropSelection) != 0) return;
  platform::WriteProperty(carriers, platform::kPropSelection, RandomInteger(1, 3));
  platform::Delay(kRegionPickDelay);
}

}  // namespace app
