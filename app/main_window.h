// The main window's creation: controls made ready, the number database connected.
#pragma once

#include <string_view>

#include "platform/codec.h"

namespace platform {
class Unit;
class Window;
}

namespace app {

// The window whose creation handler runs; set by the start routine's window load.
platform::Window* MainWindow();
// The main window's unit of that name (code page 936; "" is the window itself); null when there is
// none.
platform::Unit* MainWindowUnit(const char* name);
// Disables, or enables again, both choice lists: the carrier list first, then the region list.
void SetChoiceListsDisabled(bool disabled);

// The creation handler of the main window, and its three routines in the order it calls them.
void OnMainWindowCreated();
void RestrictInputs();
void AddResultColumns();
void FillChoiceLists();

// The connection text of the number database in the run directory runDirectory (without a
// trailing separator), byte for byte as the Access driver is given it.
platform::Text NumberDatabaseConnectionText(std::string_view runDirectory);

}  // namespace app
