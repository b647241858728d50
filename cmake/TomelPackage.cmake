# The Debian packages: `cpack -G DEB` in a build folder (scripts/package does
# it for the release build) makes tomel_<version>_<arch>.deb with everything
# that TomelInstall.cmake installs under /usr but the read-aloud plugin, and,
# when the plugin is built, tomel-speech_<version>_<arch>.deb with the plugin.
# The library dependencies come from the binaries (dpkg-shlibdeps, from
# dpkg-dev); what a book needs besides them to open on a desktop is named
# here: the Qt 6 its reader loads (the reader image needs only the C library
# itself, so no binary tells), a Qt platform plugin and the fonts the reader
# asks for.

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
# Each package has its own; tomel-speech's are the same texts.
if(TARGET tomel_speech_plugin)
  if(GZIP_PROGRAM)
    install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tomel-speech
      COMPONENT speech)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tomel-speech
    COMPONENT speech)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME tomel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tomel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOMEL_PACKAGE_MAINTAINER}")
# Each package's description begins with its own synopsis (CPack would put
# CPACK_PACKAGE_DESCRIPTION_SUMMARY, one for all, in front of each).
set(tomel_package_summary "self-contained e-book reader and its book builder")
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

# One package per install component: "tomel" is the package above, under its
# own name; "speech", the read-aloud plugin, is tomel-speech. The reader opens
# the plugin only when asked to read aloud, so Qt's text-to-speech is a
# dependency of tomel-speech alone and the reader's package does not grow.
# tomel-speech goes with the tomel of its own version (the plugin uses the
# reader's classes across the boundary), and needs a speech engine to say
# anything: Qt's speech-dispatcher plugin, the engine desktops' screen
# readers use, or its flite one, offline. tomel only recommends it: reading
# aloud is a feature not every reader uses, but the plugin and Qt's library
# are small (about 200 KB) and installed by default make the menu's command
# work wherever a speech engine runs; the engines themselves (tens of MB,
# speech-dispatcher a service) are tomel-speech's suggestions.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tomel)
set(CPACK_DEBIAN_TOMEL_PACKAGE_NAME tomel)
set(CPACK_DEBIAN_TOMEL_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TOMEL_DESCRIPTION "${tomel_package_summary}\n${CPACK_PACKAGE_DESCRIPTION}")
if(TARGET tomel_speech_plugin)
  list(APPEND CPACK_COMPONENTS_ALL speech)
  set(CPACK_DEBIAN_TOMEL_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}, tomel-speech")
  set(CPACK_DEBIAN_SPEECH_PACKAGE_NAME tomel-speech)
  set(CPACK_DEBIAN_SPEECH_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_SPEECH_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_SPEECH_PACKAGE_DEPENDS "tomel (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_SPEECH_PACKAGE_RECOMMENDS "qt6-speech-speechd-plugin | qt6-speech-flite-plugin")
  set(CPACK_DEBIAN_SPEECH_PACKAGE_SUGGESTS "speech-dispatcher")
  set(CPACK_DEBIAN_SPEECH_DESCRIPTION "Tomel books read aloud
Tomel makes books that are programs: one executable file holds both the
reader and the book.

This package lets the reader read a book aloud, from the caret or the
selection to the end of the chapter and on, the sentence spoken marked in
the text, through Qt's text-to-speech and a speech engine: speech-dispatcher
(with qt6-speech-speechd-plugin) or flite (with qt6-speech-flite-plugin).")
endif()

include(CPack)
