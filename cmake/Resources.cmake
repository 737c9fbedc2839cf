# Compiles a resource list into the target: each line of LISTFILE is
#   TYPE NAME FILE
# (TYPE a number, FILE relative to the list), '#' starts a comment. The bytes are
# pulled in with .incbin, so large pictures cost nothing at configure time.
function(imagevcl_resources target listfile)
  get_filename_component(listfile "${listfile}" ABSOLUTE)
  get_filename_component(listdir "${listfile}" DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${listfile}")
  file(STRINGS "${listfile}" lines)
  set(asm "")
  set(decls "")
  set(rows "")
  set(deps "")
  set(i 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    separate_arguments(parts UNIX_COMMAND "${line}")
    list(LENGTH parts n)
    if(NOT n EQUAL 3)
      message(FATAL_ERROR "${listfile}: bad resource line '${line}'")
    endif()
    list(GET parts 0 type)
    list(GET parts 1 name)
    list(GET parts 2 file)
    set(path "${listdir}/${file}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${listfile}: missing resource file ${path}")
    endif()
    list(APPEND deps "${path}")
    set(sym "imagevcl_res_${target}_${i}")
    string(APPEND asm "    \".balign 16\\n${sym}:\\n.incbin \\\"${path}\\\"\\n${sym}_end:\\n.byte 0\\n\"\n")
    string(APPEND decls "extern \"C\" const unsigned char ${sym}[];\nextern \"C\" const unsigned char ${sym}_end[];\n")
    string(APPEND rows "    {${type}, \"${name}\", ${sym}, static_cast<std::size_t>(${sym}_end - ${sym})},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  file(WRITE "${out}.in"
"// Generated from ${listfile}; do not edit.
#include \"runtime/Resources.h\"
#include <cstddef>

asm(\".section .rodata\\n\"
${asm}    \".previous\\n\");

${decls}
namespace res {
namespace {
const Entry kEntries[] = {
${rows}    {0, nullptr, nullptr, 0},
};
}  // namespace
Table ModuleResources() { return {kEntries, ${i}}; }
}  // namespace res
")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${deps}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
