# Writes every target's folder, files and link line to include-arrows.txt in the build folder, for
# check-include-arrows.py: a library's project root is on every include path, so only this check
# stops a file from including a header of a library its own target does not link. Each target
# runs the check on its own files before it compiles, so building any one target checks it.
# A custom target with the property ORVELLA_STANDALONE is a program built without our libraries:
# its SOURCES are all it may include.
function(orvella_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvella_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(orvella_check_include_arrows)
  orvella_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(table ${PROJECT_BINARY_DIR}/include-arrows.txt)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check-include-arrows.py)
  set(lines "")
  set(checked "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(standalone ${target} ORVELLA_STANDALONE)
    if(type STREQUAL "UTILITY" AND standalone)
      set(type STANDALONE)
    elseif(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(links "")
    if(NOT type STREQUAL "STANDALONE")
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT links)
        set(links "")
      endif()
    endif()
    set(files "")
    foreach(source ${sources})
      if(source MATCHES "\\.(h|cpp)$" AND NOT source MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE file)
        list(APPEND files ${file})
      endif()
    endforeach()
    set(stamp ${PROJECT_BINARY_DIR}/include-arrows/${target}.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND Python3::Interpreter ${script} ${PROJECT_SOURCE_DIR} ${table} --target ${target} --stamp ${stamp}
      DEPENDS ${script} ${table} ${files}
      DEPFILE ${stamp}.d
      COMMENT "Checking that the includes of ${target} follow its link line"
      VERBATIM)
    add_custom_target(${target}IncludeArrows DEPENDS ${stamp})
    add_dependencies(${target} ${target}IncludeArrows)
    string(REPLACE ";" " " files "${files}")
    string(REPLACE ";" " " links "${links}")
    string(APPEND lines "${target}\t${type}\t${links}\t${files}\n")
  endforeach()
  # Rewritten only when it changes, so a configure alone checks nothing again.
  file(WRITE ${table}.new "${lines}")
  file(COPY_FILE ${table}.new ${table} ONLY_IF_DIFFERENT)
endfunction()
