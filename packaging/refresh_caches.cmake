# Run by `cmake --install` last: the shared MIME database, the desktop
# entries' cache and the icon cache of the prefix learn the new files. Not for
# a staged installation (DESTDIR) nor a package's, whose triggers do it.
if(NOT "$ENV{DESTDIR}" STREQUAL "" OR CMAKE_INSTALL_PREFIX MATCHES "/_CPack_Packages/")
  return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/${KAVRIK_DATADIR}")

function(refresh tool)
  find_program(KAVRIK_REFRESH_TOOL ${tool} NO_CACHE)
  if(NOT KAVRIK_REFRESH_TOOL)
    return()
  endif()
  execute_process(COMMAND ${KAVRIK_REFRESH_TOOL} ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(WARNING "${tool} ended with ${status}")
  endif()
endfunction()

refresh(update-mime-database "${share}/mime")
refresh(update-desktop-database -q "${share}/applications")
refresh(gtk-update-icon-cache -q -t -f "${share}/icons/hicolor")
