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
