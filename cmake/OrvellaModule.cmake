# One static library per source folder; its link line is the dependency arrow of ARCHITECTURE.md.
set(ORVELLA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
option(ORVELLA_WERROR "Treat warnings as errors (.ci/build always sets it)" OFF)

function(orvella_warnings target)
  target_compile_options(${target} PRIVATE ${ORVELLA_WARNINGS})
  # In a batch every source file is an included file, so gcc takes a class defined in one for a
  # header's class and flags its members of file-local types; nothing is shared across files.
  if(ORVELLA_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(DEFINED ENV{CI} OR ORVELLA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orvella_library(<target> SOURCES files... [DEPS targets...])
# Every file is named, headers too, so moc sees each Q_OBJECT header the day it is added.
function(orvella_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  orvella_warnings(${target})
endfunction()
