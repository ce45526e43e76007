# Installation and the Debian package.
#
# Layout under the prefix (normally /usr):
#   lib/piecework/   the program, the command-line companion (and piecework-board, which draws its board
#                    charts), "inidata.db", "Info.ini" and the logo: the
#                    program finds them beside itself. The folder is not writable by users, so on first
#                    start the data file is made in the per-user data folder (~/.local/share/piecework).
#   bin/             piecework and piecework-cli, symbolic links into lib/piecework
#   share/           the menu entry, the icon in the hicolor theme, the user guide
#
# Installing and packaging take the programs as they are built (packaging/make-deb.sh builds them first)
# rather than building every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CMAKE_SKIP_PACKAGE_ALL_DEPENDENCY ON)
set(PW_PROGRAM_INSTALL_DIR lib/piecework)
set(PW_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS piecework piecework-cli piecework-board RUNTIME DESTINATION ${PW_PROGRAM_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/inidata.db ${PW_PACKAGING_DIR}/Info.ini ${PW_PACKAGING_DIR}/logo.jpg
        DESTINATION ${PW_PROGRAM_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Relative links made in the build tree and installed as links.
set(PW_LINK_DIR ${CMAKE_BINARY_DIR}/packaging/bin)
file(MAKE_DIRECTORY ${PW_LINK_DIR})
foreach(program piecework piecework-cli)
  file(CREATE_LINK ../${PW_PROGRAM_INSTALL_DIR}/${program} ${PW_LINK_DIR}/${program} SYMBOLIC)
  install(FILES ${PW_LINK_DIR}/${program} DESTINATION bin)
endforeach()

install(FILES ${PW_PACKAGING_DIR}/piecework.desktop DESTINATION share/applications)
install(FILES ${PW_PACKAGING_DIR}/piecework.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PW_PACKAGING_DIR}/icons/piecework-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME piecework.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide.md DESTINATION share/doc/piecework OPTIONAL)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/images DESTINATION share/doc/piecework OPTIONAL)

# A staged install (DESTDIR) laid out as above; the installed program, run as a user who cannot write
# the program folder, makes its data file in the per-user data folder.
add_test(NAME InstallLayout
         COMMAND ${PW_PACKAGING_DIR}/check-install.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
set_tests_properties(InstallLayout PROPERTIES TIMEOUT 300)

# cpack -G DEB in the build folder: piecework_<version>_<arch>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME piecework)
set(CPACK_PACKAGE_VENDOR "Piecework developers")
set(CPACK_PACKAGE_CONTACT "Piecework developers <piecework@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "piece-rate wages for a small shoe or bag factory")
set(CPACK_PACKAGE_DESCRIPTION "A desktop program for the office of a small shoe or bag factory: workshops, \
employees, styles with their procedures and piece rates, monthly piece-work entry with the allocation check, \
verification and earnings, the monthly pay run, archive, printing and exports. Chinese user interface.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries are found by dpkg-shlibdeps; the database driver is a plug-in it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xdg-utils, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
