// The tool's start routine.
#pragma once

#include <cstdint>

namespace app {

// Called once by the run time on the window thread: initialises the run time with the main window's
// description, makes the shared arrays, registers their release, loads the main window and runs the
// message loop until the window is closed. Gives 0.
std::int32_t RunProgram();

}  // namespace app
