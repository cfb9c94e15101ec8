#include "app/program.h"

#include "app/export.h"
#include "app/handlers.h"
#include "app/main_window.h"
#include "app/main_window_description.h"
#include "app/shared_state.h"
#include "platform/runtime.h"
#include "platform/window.h"

namespace app {

std::int32_t RunProgram() {
  platform::InitialiseRunTime({MainWindowDescription()});
  ResetNumberArrays();
  platform::RegisterCleanupRoutine(FreeNumberArrays);
  platform::RegisterEventHandler("OnMainWindowCreated", OnMainWindowCreated);
  platform::RegisterEventHandler("OnStartClicked", OnStartClicked);
  platform::RegisterEventHandler("OnRegionChosen", OnRegionChosen);
  platform::RegisterEventHandler("OnExportClicked", OnExportClicked);
  platform::LoadWindow();
  platform::RunMessageLoop();
  return 0;
}

}  // namespace app
