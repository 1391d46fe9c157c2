# Installation: the program, its launcher, the default food table, the icon and the menu entry;
# and a Debian package of it all.
include(GNUInstallDirs)

set(PASTIMO_PROGRAM "${CMAKE_INSTALL_LIBEXECDIR}/orvi-pastimo/pastimo")
set(PASTIMO_DATA_DIR "${CMAKE_INSTALL_DATADIR}/orvi-pastimo")
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvi-pastimo.in ${PROJECT_BINARY_DIR}/orvi-pastimo @ONLY)

install(TARGETS pastimo RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvi-pastimo)
if(TARGET pastimo-import)
    install(TARGETS pastimo-import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(PROGRAMS ${PROJECT_BINARY_DIR}/orvi-pastimo DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/default/alimenti.db
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvi-pastimo
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/data/alimenti.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/orvi-pastimo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/orvi-pastimo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/pastimo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME orvi-pastimo.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/pastimo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME orvi-pastimo.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvi-pastimo)
set(CPACK_PACKAGE_VENDOR "Orvi Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Calorie counter with an Italian user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvi Pastimo composes a typical day of eating from a table of foods and counts its\n calories; it also gives the daily energy requirement, the ideal weight and the BMI.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvi Software <pastimo@orvi.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, qt6-qpa-plugins")
include(CPack)
