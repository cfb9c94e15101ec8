# embed_file(TARGET target INPUT file FUNCTION ns::Name)
# Compiles the bytes of a file into TARGET: the function ns::Name, declared by hand as
# std::string_view Name() in namespace ns, gives them. The source is made again whenever the file
# changes (cmake/embed_file.cmake writes it).
function(embed_file)
  cmake_parse_arguments(E "" "TARGET;INPUT;FUNCTION" "" ${ARGN})
  get_filename_component(in "${E_INPUT}" ABSOLUTE)
  get_filename_component(name "${E_INPUT}" NAME)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DINPUT=${in}" "-DOUTPUT=${out}" "-DFUNCTION=${E_FUNCTION}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    DEPENDS "${in}" "${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake"
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE "${out}")
endfunction()
