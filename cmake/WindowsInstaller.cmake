# The Windows installer (cmake/windows/installer.nsi), built with NSIS into
# the build directory as Orlanix-Setup.exe whenever makensis is there
# (scripts/install-windows-deps.sh installs it).
if(TARGET win32_installer_win32_test)
  # Its test reads the Start-menu shortcut through the shell's COM objects.
  target_link_libraries(win32_installer_win32_test PRIVATE ole32 uuid)
endif()

find_program(MAKENSIS makensis)
if(NOT MAKENSIS)
  message(STATUS "makensis not found: no Windows installer")
  return()
endif()

set(BRENLOW_INSTALLER ${CMAKE_BINARY_DIR}/Orlanix-Setup.exe)
set(INSTALLER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/windows/installer.nsi)
add_custom_command(
  OUTPUT ${BRENLOW_INSTALLER}
  COMMAND ${MAKENSIS} -V2 -DBIN_DIR=${CMAKE_BINARY_DIR}/bin -DOUT_FILE=${BRENLOW_INSTALLER} ${INSTALLER_SCRIPT}
  DEPENDS ${INSTALLER_SCRIPT} brenlow dravel InstallUser Orlanix Update
  COMMENT "Building the Windows installer")
add_custom_target(windows-installer ALL DEPENDS ${BRENLOW_INSTALLER})

# Its test under Wine (tests/win32/installer_win32_test.cpp).
if(TARGET win32_installer_win32_test)
  target_compile_definitions(win32_installer_win32_test PRIVATE BRENLOW_INSTALLER="${BRENLOW_INSTALLER}")
  add_dependencies(win32_installer_win32_test windows-installer)
endif()
