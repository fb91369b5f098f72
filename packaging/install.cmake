# `cmake --install build --prefix DIR` makes DIR one self-contained Tolvane folder:
#
#   DIR/tolvane, DIR/tolvane-passwd     the programs; the settings file and the password hash
#                                       are written beside them, so the operator must be able
#                                       to write to DIR
#   DIR/*.mp3, DIR/bell.ico             the default bells' sounds and the window icon; the
#                                       desktop entry starts tolvane with DIR as its working
#                                       directory, where relative sound paths are looked for
#   DIR/icons/hicolor/...               the icon at the sizes a desktop looks for
#   DIR/tolvane.desktop                 a desktop entry whose Exec and Path point into DIR
#   DIR/install-desktop-entry           registers the entry and the icons for the operator
#   DIR/README.md
#
# The folder's entry is written here with the install prefix. The release archive
# (`cmake --build build --target package`) holds the same folder without that entry, since
# where the archive will be unpacked is not known yet: install-desktop-entry writes it, and
# the registered one, from the folder's real path wherever it lands.

# The folder is flat, so a system prefix such as /usr/local would scatter it; without a
# --prefix it goes to a folder of its own in the home of whoever configured the build.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/tolvane" CACHE PATH "The Tolvane folder" FORCE)
endif()

install(TARGETS tolvane tolvane-passwd DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/media/ DESTINATION .)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/install-desktop-entry DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(CODE [[
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  message(STATUS "Writing: ${folder}/tolvane.desktop")
  execute_process(
    COMMAND sh "${folder}/install-desktop-entry" --write-entry "${CMAKE_INSTALL_PREFIX}"
            "${folder}/tolvane.desktop"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not write ${folder}/tolvane.desktop")
  endif()
]])

# The release archive: tolvane-<version>-Linux-x86_64.tar.gz holding the folder
# tolvane-<version>-Linux-x86_64/.
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A desktop bell controller for a school")
set(CPACK_PACKAGE_FILE_NAME "tolvane-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/archive-folder.cmake)
include(CPack)
