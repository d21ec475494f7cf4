# What `cmake --install` puts in place, and the Debian package cpack makes of it.
include(GNUInstallDirs)

install(TARGETS quiltra-tpv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.quiltra.Tpv.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/packaging/com.quiltra.Tpv.metainfo.xml
               ${CMAKE_BINARY_DIR}/com.quiltra.Tpv.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/com.quiltra.Tpv.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.quiltra.Tpv.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME quiltra-tpv)
set(CPACK_PACKAGE_VENDOR "Quiltra")
set(CPACK_PACKAGE_CONTACT "Quiltra <soporte@quiltra.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cotizaciones y punto de venta conectado a Quiltra")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Debian libraries the program links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(BUILD_TESTING)
  # The desktop files as the desktop's own tools read them, and the command line without a
  # display.
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME Packaging.DesktopEntryIsValid
           COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/packaging/com.quiltra.Tpv.desktop)
  add_test(NAME Packaging.MetainfoIsValid
           COMMAND ${APPSTREAMCLI} validate --no-net ${CMAKE_BINARY_DIR}/com.quiltra.Tpv.metainfo.xml)
  add_test(NAME CommandLine.VersionWithoutADisplay COMMAND quiltra-tpv --version)
  add_test(NAME CommandLine.HelpWithoutADisplay COMMAND quiltra-tpv --help)
  set_tests_properties(CommandLine.VersionWithoutADisplay PROPERTIES
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=;QT_QPA_PLATFORM=xcb"
    PASS_REGULAR_EXPRESSION "^quiltra-tpv ${PROJECT_VERSION}\n$")
  set_tests_properties(CommandLine.HelpWithoutADisplay PROPERTIES
    ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=;QT_QPA_PLATFORM=xcb"
    PASS_REGULAR_EXPRESSION "--version")
endif()
