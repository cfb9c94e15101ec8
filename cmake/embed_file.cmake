# cmake -DINPUT=file -DOUTPUT=source.cpp -DFUNCTION=ns::Name -P embed_file.cmake
# Writes a C++ source whose function ns::Name() gives the bytes of INPUT as a std::string_view.
if(NOT FUNCTION MATCHES "^(.+)::([A-Za-z_][A-Za-z0-9_]*)$")
  message(FATAL_ERROR "FUNCTION must be namespace::Name, not '${FUNCTION}'")
endif()
set(namespace "${CMAKE_MATCH_1}")
set(function "${CMAKE_MATCH_2}")
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new" "// The bytes of ${name}, made by the build (cmake/embed_file.cmake).
#include <string_view>

namespace ${namespace} {

std::string_view ${function}() {
  static constexpr unsigned char kBytes[] = {${bytes}0};
  return std::string_view(reinterpret_cast<const char*>(kBytes), sizeof kBytes - 1);
}

}  // namespace ${namespace}
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
