# Runs PROGRAM (with ARGS) under a temporary folder of its own and fails when the program
# leaves anything in it. The runtime folder lies apart: without one Qt makes it in the
# temporary folder, as a session would have it.
file(REMOVE_RECURSE "${TEMP}" "${TEMP}-runtime")
file(MAKE_DIRECTORY "${TEMP}" "${TEMP}-runtime")
file(CHMOD "${TEMP}-runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
separate_arguments(arguments UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${TEMP}" "XDG_RUNTIME_DIR=${TEMP}-runtime" "${PROGRAM}"
                        ${arguments} RESULT_VARIABLE result)
file(GLOB left RELATIVE "${TEMP}" "${TEMP}/*")
file(REMOVE_RECURSE "${TEMP}" "${TEMP}-runtime")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${result}")
endif()
if(left)
  message(FATAL_ERROR "${PROGRAM} left behind in the temporary folder: ${left}")
endif()
