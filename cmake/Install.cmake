# What `cmake --install` puts where, in two components that cmake/Package.cmake
# turns into two Debian packages:
#   brenlow         the launcher and the registry tool (as brenlow-reg) in
#                   bin/, dravel and the two modules in a private library
#                   directory, the man pages, the machine hive's directory;
#   orlanix_sample  the sample Orlanix with the per-user installer and the
#                   updater's stand-in below /opt/velmora/orlanix, its desktop
#                   entry and icon.
# The hive directory and the sample live at fixed places whatever the prefix:
# the programs look for them there.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(BRENLOW_HIVE_DIR /var/lib/brenlow/registry)
set(ORLANIX_DIR /opt/velmora/orlanix)
set(ORLANIX_VERSION ${PROJECT_VERSION_MAJOR})
set(BRENLOW_MAINTAINER "Velmora packaging <packages@velmora.example>")
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The launcher finds dravel through its RUNPATH and the modules through
# module_path.cpp, both relative to its own directory: installed, in the
# private directory; in the build tree or a copy of it, beside itself. The other
# programs and the libraries need neither and carry no RUNPATH.
#
# Each installed target is linked with the RUNPATH it is installed with. Left to
# itself, CMake pads the build tree's RUNPATH with empty entries to make room
# for the one written at install, and the loader reads an empty entry as the
# current directory: a program started from build/bin would load a libc.so.6
# lying in whatever directory it was started from.
set_target_properties(brenlow PROPERTIES
  INSTALL_RPATH "\$ORIGIN/${BRENLOW_PRIVATE_LIBDIR_FROM_BINDIR};\$ORIGIN")
set(BRENLOW_INSTALLED_TARGETS brenlow dravel reg Orlanix InstallUser Update)
foreach(module brenlow_gtk_dialogs brenlow_icu_dates)
  if(TARGET ${module})
    list(APPEND BRENLOW_INSTALLED_TARGETS ${module})
  endif()
endforeach()
set_target_properties(${BRENLOW_INSTALLED_TARGETS} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS brenlow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT brenlow)
install(TARGETS dravel LIBRARY DESTINATION ${BRENLOW_PRIVATE_LIBDIR} COMPONENT brenlow)
foreach(module brenlow_gtk_dialogs brenlow_icu_dates)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${BRENLOW_PRIVATE_LIBDIR} COMPONENT brenlow
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
# A plain `reg` on a Linux PATH would be ambiguous; the build tree keeps the
# name the tests and the demo use.
install(TARGETS reg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT brenlow)
install(CODE "
  set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(RENAME \"\${bindir}/reg\" \"\${bindir}/brenlow-reg\")
  message(STATUS \"Renamed: \${bindir}/brenlow-reg\")" COMPONENT brenlow)
install(DIRECTORY DESTINATION ${BRENLOW_HIVE_DIR} COMPONENT brenlow)

install(TARGETS Orlanix RUNTIME DESTINATION ${ORLANIX_DIR} COMPONENT orlanix_sample)
install(TARGETS InstallUser RUNTIME DESTINATION ${ORLANIX_DIR}/user COMPONENT orlanix_sample)
install(TARGETS Update RUNTIME DESTINATION ${ORLANIX_DIR}/updates COMPONENT orlanix_sample)
install(FILES ${PACKAGING_DIR}/orlanix/velmora-orlanix.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT orlanix_sample)
install(FILES ${PACKAGING_DIR}/orlanix/velmora-orlanix.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT orlanix_sample)
install(FILES ${PACKAGING_DIR}/orlanix/lintian-overrides RENAME orlanix-sample
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT orlanix_sample)

# Compressed as Debian ships them: gzip -9n, no name or time stamp inside.
function(brenlow_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND BRENLOW_GZIPPED ${output})
  set(BRENLOW_GZIPPED ${BRENLOW_GZIPPED} PARENT_SCOPE)
endfunction()

foreach(page brenlow brenlow-reg)
  brenlow_gzip(${PACKAGING_DIR}/man/${page}.1 ${PACKAGING_OUT}/${page}.1.gz)
  install(FILES ${PACKAGING_OUT}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT brenlow)
endforeach()

# Each package's copyright and changelog in its documentation directory.
foreach(component brenlow orlanix_sample)
  string(REPLACE "_" "-" PACKAGE ${component})
  set(VERSION ${PROJECT_VERSION})
  set(MAINTAINER ${BRENLOW_MAINTAINER})
  configure_file(${PACKAGING_DIR}/debian/copyright.in ${PACKAGING_OUT}/${component}/copyright @ONLY)
  configure_file(${PACKAGING_DIR}/debian/changelog.in ${PACKAGING_OUT}/${component}/changelog @ONLY)
  brenlow_gzip(${PACKAGING_OUT}/${component}/changelog ${PACKAGING_OUT}/${component}/changelog.gz)
  install(FILES ${PACKAGING_OUT}/${component}/copyright ${PACKAGING_OUT}/${component}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE} COMPONENT ${component})
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${BRENLOW_GZIPPED})
