# Runs last in a folder install: writes ".orvella-folder-install", one line per file the install
# put into the folder. The updater replaces a folder only when it holds nothing else. Files an
# earlier folder install listed stay listed while they exist, so a reinstall keeps the folder
# the program's own.
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(marker "${folder}/.orvella-folder-install")
set(entries "")
if(EXISTS "${marker}")
  file(STRINGS "${marker}" earlier)
  foreach(entry IN LISTS earlier)
    if(EXISTS "${folder}/${entry}" OR IS_SYMLINK "${folder}/${entry}")
      list(APPEND entries "${entry}")
    endif()
  endforeach()
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  # The list names files without DESTDIR.
  file(RELATIVE_PATH entry "${CMAKE_INSTALL_PREFIX}" "${file}")
  list(APPEND entries "${entry}")
endforeach()
list(REMOVE_DUPLICATES entries)
list(SORT entries)
list(JOIN entries "\n" text)
file(WRITE "${marker}" "${text}\n")
message(STATUS "Marked as the program's own folder: ${folder}")
