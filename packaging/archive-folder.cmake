# Runs on the folder CPack has installed, before it is packed: the desktop entry written
# there names the staging folder, which means nothing on the bell PC; install-desktop-entry
# writes the right one once the archive is unpacked.
file(GLOB staged_entries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/tolvane.desktop"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/tolvane.desktop")
if(staged_entries)
  file(REMOVE ${staged_entries})
endif()
