# Installation: the program, its launcher, the default food table, the icon, the menu entry,
# the software-centre metadata, the manual pages and the package's documents; and a Debian
# package of it all.
include(GNUInstallDirs)

set(PASTIMO_PROGRAM "${CMAKE_INSTALL_LIBEXECDIR}/orvi-pastimo/pastimo")
set(PASTIMO_DATA_DIR "${CMAKE_INSTALL_DATADIR}/orvi-pastimo")
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvi-pastimo.in ${PROJECT_BINARY_DIR}/orvi-pastimo @ONLY)

# Compressed as Debian wants its documents, gzip -9n (no name, no time stamp: the same input
# gives the same bytes), when CMake runs: a change of the source runs it again.
set(pastimo_docs ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pastimo_docs})
function(pastimo_gzip source output)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${source}: ${failed}")
    endif()
endfunction()
pastimo_gzip(${CMAKE_CURRENT_LIST_DIR}/pastimo.1 ${pastimo_docs}/pastimo.1.gz)
pastimo_gzip(${CMAKE_CURRENT_LIST_DIR}/pastimo-import.1 ${pastimo_docs}/pastimo-import.1.gz)
pastimo_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian ${pastimo_docs}/changelog.Debian.gz)
# The command on the path is orvi-pastimo: its page is the program's.
file(CREATE_LINK pastimo.1.gz ${pastimo_docs}/orvi-pastimo.1.gz SYMBOLIC)

install(TARGETS pastimo RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvi-pastimo)
if(TARGET pastimo-import)
    install(TARGETS pastimo-import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Stripped (the package, cmake --install --strip), the programs lose the compilers' notes too,
# as Debian's own packages do.
install(CODE "
if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${PASTIMO_PROGRAM} ${CMAKE_INSTALL_BINDIR}/pastimo-import)
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
        if(EXISTS \"\${file}\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                    --remove-section=.note \"\${file}\")
        endif()
    endforeach()
endif()")
install(PROGRAMS ${PROJECT_BINARY_DIR}/orvi-pastimo DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/default/alimenti.db
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvi-pastimo
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${PROJECT_SOURCE_DIR}/data/alimenti.csv DESTINATION ${CMAKE_INSTALL_DATADIR}/orvi-pastimo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/orvi-pastimo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/example.orvi.pastimo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 32 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/pastimo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME orvi-pastimo.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/pastimo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME orvi-pastimo.svg)
install(FILES ${pastimo_docs}/pastimo.1.gz ${pastimo_docs}/pastimo-import.1.gz
              ${pastimo_docs}/orvi-pastimo.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${pastimo_docs}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvi-pastimo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvi-pastimo)
set(CPACK_PACKAGE_VENDOR "Orvi Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calorie counter with an Italian user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvi Pastimo composes a typical day of eating from a table of foods and\n"
    "counts its calories per row, meal and day. From the user's profile it gives\n"
    "the daily energy requirement, the ideal weight and the body-mass index.\n"
    "The food table can be browsed, changed, extended and pruned, and foods can\n"
    "be imported from CSV files with pastimo-import.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's own revision of the program's version: 1.1.0.0-1 (tests/e2e names the file).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvi Software <pastimo@orvi.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation, fonts-dejavu-core, qt6-qpa-plugins, qt6-translations-l10n")
# The architecture is the build machine's (dpkg --print-architecture), never "all" or "any": the
# program is compiled code (its amounts use the x87 unit on amd64 and i386, the exact software
# form of the same format elsewhere).
set(CPACK_STRIP_FILES ON)
include(CPack)
