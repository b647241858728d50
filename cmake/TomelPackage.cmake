# The Debian package: `cpack -G DEB` in a build folder (scripts/package does it
# for the release build) makes tomel_<version>_<arch>.deb with everything that
# TomelInstall.cmake installs, under /usr. The library dependencies come from
# the binaries (dpkg-shlibdeps, from dpkg-dev); what a book needs besides them
# to open on a desktop is named here: the Qt 6 its reader loads (the reader
# image needs only the C library itself, so no binary tells), a Qt platform
# plugin and the fonts the reader asks for.

set(TOMEL_PACKAGE_MAINTAINER "Tomel developers <tomel@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")

# Debian wants these in /usr/share/doc/<package>.
set(tomel_package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tomel)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    VERBATIM)
  add_custom_target(tomel_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${tomel_package_doc_dir})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${tomel_package_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME tomel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tomel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOMEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-contained e-book reader and its book builder")
set(CPACK_PACKAGE_DESCRIPTION
"Tomel makes books that are programs: one executable file holds both the
reader and the book, so a book opens by running it, with its chapters,
colours, links and permissions, and optionally a password.

This package holds Tomel Builder, a window in which authors make and edit
books as readers will see them; tomel-build, which makes books from a
folder of plain-text, RTF, Markdown or HTML chapters and takes them apart
again; tomel-lang for the reader's language tables, tomel-picture for its
toolbar pictures; and the reader program that every book carries.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The tools are stripped in the package; the reader, installed as a plain
# file, is not touched (it is stripped and sealed at build time).
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOMEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(tomel_qt_at_least "${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6 (>= ${tomel_qt_at_least}), \
libqt6printsupport6 (>= ${tomel_qt_at_least}), zlib1g, qt6-qpa-plugins, fonts-liberation")
# The builder checks spelling with Hunspell when it is there (loaded at run
# time, so not a dependency of the reader or the builder).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libhunspell-1.7-0, hunspell-en-us | hunspell-dictionary")
# Word-processor files come into books through LibreOffice, when it is there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer-nogui | libreoffice-writer")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
