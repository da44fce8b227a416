# `cpack` (`make package`) makes one Debian package of each install component
# (cmake/Install.cmake): brenlow and orlanix-sample, into the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL brenlow orlanix_sample)
set(CPACK_PACKAGE_NAME brenlow)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BRENLOW_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Dependencies on the system's libraries from dpkg-shlibdeps; dravel is the
# package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${BRENLOW_PRIVATE_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

set(CPACK_DEBIAN_BRENLOW_PACKAGE_NAME brenlow)
set(CPACK_DEBIAN_BRENLOW_DESCRIPTION "start program of Orlanix
Brenlow starts Orlanix: it checks that Orlanix is installed for the machine
and for the user, runs the per-user installer on a user's first run, checks
for updates when they are due, starts Orlanix with the files to open, waits
for it and keeps its log files. The installation is described in registry
hives, which brenlow-reg reads and changes.")
set(CPACK_DEBIAN_BRENLOW_PACKAGE_CONTROL_EXTRA ${PACKAGING_DIR}/brenlow/postrm)

set(CPACK_DEBIAN_ORLANIX_SAMPLE_PACKAGE_NAME orlanix-sample)
set(CPACK_DEBIAN_ORLANIX_SAMPLE_PACKAGE_DEPENDS "brenlow (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_ORLANIX_SAMPLE_DESCRIPTION "sample installation of Orlanix for Brenlow
A stand-in for Orlanix below /opt/velmora/orlanix: a sample program that
prints its arguments and leaves two log files, the per-user installer and
the updater's stand-in, registered in the machine's registry hive so that
brenlow starts it. A desktop entry starts it through brenlow.")
configure_file(${PACKAGING_DIR}/orlanix/postinst.in ${PACKAGING_OUT}/orlanix_sample/postinst @ONLY)
set(CPACK_DEBIAN_ORLANIX_SAMPLE_PACKAGE_CONTROL_EXTRA
  ${PACKAGING_OUT}/orlanix_sample/postinst ${PACKAGING_DIR}/orlanix/postrm)

include(CPack)
