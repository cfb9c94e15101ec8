// The windows of the tests (test_windows.desc), compiled in by the build.
#pragma once

#include <string_view>

namespace platform::testing {

std::string_view TestWindowsDescription();

}  // namespace platform::testing
