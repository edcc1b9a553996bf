# What `cmake --install` puts in place (prefix /usr/local unless --prefix says
# otherwise) and what `cpack -G DEB` packs: the program, its desktop entry,
# the style file's type, the icon at the usual sizes, the AppStream file, the
# manual page and the documents. The files themselves are in packaging/.
include(GNUInstallDirs)

set(KAVRIK_APP_ID app.kavrik.Kavrik)
set(KAVRIK_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(KAVRIK_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
# SOURCE_DATE_EPOCH, when set, fixes these (reproducible packages).
string(TIMESTAMP KAVRIK_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KAVRIK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

install(TARGETS kavrik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KAVRIK_PACKAGING}/${KAVRIK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KAVRIK_PACKAGING}/kavrik.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
configure_file(${KAVRIK_PACKAGING}/${KAVRIK_APP_ID}.metainfo.xml.in
               ${KAVRIK_PACKAGING_OUT}/${KAVRIK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${KAVRIK_PACKAGING_OUT}/${KAVRIK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES README.md LICENSE docs/technical/mcp-cli.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icon: the window's own drawing, as SVG and drawn at each size.
set(KAVRIK_ICON_SVG ${PROJECT_SOURCE_DIR}/src/window/icon/kavrik.svg)
find_program(KAVRIK_RSVG_CONVERT rsvg-convert REQUIRED)
set(KAVRIK_ICON_FILES "")
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${KAVRIK_PACKAGING_OUT}/icons/${size}x${size}/${KAVRIK_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVRIK_PACKAGING_OUT}/icons/${size}x${size}
    COMMAND ${KAVRIK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KAVRIK_ICON_SVG}
    DEPENDS ${KAVRIK_ICON_SVG}
    VERBATIM)
  list(APPEND KAVRIK_ICON_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${KAVRIK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KAVRIK_APP_ID}.svg)

# The manual page, from its template and the built program's --help.
set(KAVRIK_MAN_PAGE ${KAVRIK_PACKAGING_OUT}/kavrik.1)
add_custom_command(
  OUTPUT ${KAVRIK_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:kavrik> -DTEMPLATE=${KAVRIK_PACKAGING}/kavrik.1.in
          -DOUT=${KAVRIK_MAN_PAGE} -DVERSION=${PROJECT_VERSION} -DDATE=${KAVRIK_RELEASE_DATE}
          -P ${KAVRIK_PACKAGING}/man_page.cmake
  DEPENDS kavrik ${KAVRIK_PACKAGING}/kavrik.1.in ${KAVRIK_PACKAGING}/man_page.cmake
  COMMENT "Writing the manual page"
  VERBATIM)
install(FILES ${KAVRIK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_custom_target(kavrik_install_files ALL DEPENDS ${KAVRIK_ICON_FILES} ${KAVRIK_MAN_PAGE})

# A desktop finds new types, entries and icons through its caches: refresh
# them after an installation into a live prefix.
install(CODE "set(KAVRIK_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${KAVRIK_PACKAGING}/refresh_caches.cmake)

# The Debian package. Linked libraries come from dpkg-shlibdeps; the ones
# opened on first use are named in packaging/opened-libraries.txt.
file(STRINGS ${KAVRIK_PACKAGING}/opened-libraries.txt KAVRIK_OPENED_LINES REGEX "^[^#]")
set(KAVRIK_OPENED_DEPENDS "")
foreach(line IN LISTS KAVRIK_OPENED_LINES)
  string(REGEX MATCH "^[^ ]+ +(.+)$" relation "${line}")
  list(APPEND KAVRIK_OPENED_DEPENDS "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES KAVRIK_OPENED_DEPENDS)
list(JOIN KAVRIK_OPENED_DEPENDS ", " KAVRIK_OPENED_DEPENDS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KAVRIK_PACKAGING}/opened-libraries.txt)

configure_file(${KAVRIK_PACKAGING}/changelog.in ${KAVRIK_PACKAGING_OUT}/changelog @ONLY)
configure_file(${KAVRIK_PACKAGING}/deb_files.cmake.in ${KAVRIK_PACKAGING_OUT}/deb_files.cmake @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrik)
set(CPACK_PACKAGE_VENDOR "the Kavrik developers")
set(CPACK_PACKAGE_CONTACT "Kavrik <soporte@kavrik.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "film colour, halation and grain for developed photos")
set(CPACK_PACKAGE_DESCRIPTION [[
Kavrik gives developed photos (JPEG, TIFF, PNG, HEIC) the colour, halation
and grain of a chosen film stock, shaped by settings. It works in a desktop
window, on the command line and as an MCP server for AI agents, and writes
8-bit JPEG or 16-bit TIFF files with the photo's metadata and colour profile.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kavrik.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KAVRIK_OPENED_DEPENDS}")
set(CPACK_PRE_BUILD_SCRIPTS ${KAVRIK_PACKAGING_OUT}/deb_files.cmake)
include(CPack)
