// The main window's description (main_window.desc, UTF-8 JSON), compiled into the program by the
// build: the program hands it to the run time, which makes the window from it.
#pragma once

#include <string_view>

namespace app {

std::string_view MainWindowDescription();

}  // namespace app
