# What `cmake --install` puts where:
#   bin/                                  tomel-build, tomel-lang, tomel-picture, tomel-builder
#   <libdir>/tomel/tomel                  the sealed reader image, byte for byte as built
#   <libdir>/tomel/tomel-open             runs a book opened in a file manager
#   share/man/man1/                       a man page per program, made from its --help
#   share/icons/hicolor/*/apps/tomel.*    the book icon
#   share/applications/tomel-builder.desktop   the builder's menu entry
#   share/applications/tomel-book.desktop      "Open" of a book: tomel-open, in no menu
#   share/mime/packages/tomel.xml         the kinds of file the builder opens
#   <qt plugins>/tomel/tomel-speech.so    the read-aloud plugin (component "speech")
# <libdir> is lib, or lib/<multiarch> on Debian when the prefix is /usr;
# <qt plugins> is where this Qt keeps its plugins, relative to its prefix
# (Debian: lib/<multiarch>/qt6/plugins), which is where the reader looks for
# the plugin when the prefix is Qt's own (a package's /usr). Everything but the
# plugin is the component "tomel": the Debian package makes a package of each,
# so that the reader's package does not depend on Qt's text-to-speech.
# The build-time sealing program tomel-seal is never installed.

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tomel)

set(TOMEL_READER_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/tomel")

# An installed tomel-build or tomel-builder finds the reader from its own
# place, so the tree can be installed under any prefix (cmake --install
# --prefix, DESTDIR, packages).
file(RELATIVE_PATH tomel_reader_from_bindir
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/tomel/tomel")
foreach(target tomel_authoring)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE
      TOMEL_READER_FROM_BINDIR="${tomel_reader_from_bindir}")
  endif()
endforeach()

set(tomel_tools)
foreach(tool tomel-build tomel-lang tomel-picture tomel-builder)
  if(TARGET ${tool})
    list(APPEND tomel_tools ${tool})
  endif()
endforeach()
install(TARGETS ${tomel_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The reader is installed as a plain file, so that `cmake --install --strip`
# leaves it alone: it is stripped and sealed already, and any change to its
# bytes makes every book built from it fail the reader's self-check.
install(FILES $<TARGET_FILE:tomel> DESTINATION ${TOMEL_READER_INSTALL_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The read-aloud plugin, which the reader opens from Qt's plugin folders the
# first time a user asks for it.
if(TARGET tomel_speech_plugin)
  if(NOT QT6_INSTALL_PLUGINS)
    set(QT6_INSTALL_PLUGINS ${CMAKE_INSTALL_LIBDIR}/qt6/plugins)
  endif()
  install(TARGETS tomel_speech_plugin LIBRARY DESTINATION ${QT6_INSTALL_PLUGINS}/tomel COMPONENT speech)
endif()

# The icon books show in menus and on the desktop.
set(tomel_icon_dir ${PROJECT_SOURCE_DIR}/data/icons)
install(FILES ${tomel_icon_dir}/tomel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${tomel_icon_dir}/${size}/tomel.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The kinds of file (books, found by their first record at byte 414000, and
# book.json manifests), the builder's menu entry for manifests, and what a
# file manager's "Open" does with a book: tomel-open runs it. Its entry names
# tomel-open by its full path, which is known only when installing (a package
# installs under another prefix than the build's).
install(FILES ${PROJECT_SOURCE_DIR}/data/mime/tomel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/open/tomel-open DESTINATION ${TOMEL_READER_INSTALL_DIR})
install(CODE "
  set(TOMEL_OPEN \"\${CMAKE_INSTALL_PREFIX}/${TOMEL_READER_INSTALL_DIR}/tomel-open\")
  configure_file(\"${PROJECT_SOURCE_DIR}/data/desktop/tomel-book.desktop.in\"
    \"${CMAKE_BINARY_DIR}/desktop/tomel-book.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
    FILES \"${CMAKE_BINARY_DIR}/desktop/tomel-book.desktop\")
")
if(TARGET tomel-builder)
  install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/tomel-builder.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# Man pages: help2man runs each tool's --help at build time (and, for a tool
# with commands, each command's --help: ManPageCommands.cmake), so the pages
# always say what the tools do. Sanitizer builds skip them.
if(TOMEL_SANITIZE)
  set(tomel_man_default OFF)
else()
  set(tomel_man_default ON)
endif()
option(TOMEL_MAN_PAGES "Make and install a man page for each tool (needs help2man)" ${tomel_man_default})
if(TOMEL_MAN_PAGES)
  find_program(HELP2MAN_PROGRAM help2man)
  find_program(GZIP_PROGRAM gzip)
  if(NOT HELP2MAN_PROGRAM OR NOT GZIP_PROGRAM)
    message(FATAL_ERROR "The man pages need help2man and gzip (Debian packages help2man, gzip); "
      "run scripts/bootstrap or configure with -DTOMEL_MAN_PAGES=OFF")
  endif()
  set(tomel-build_summary "make Tomel books from a folder of chapters, and take them apart")
  set(tomel-lang_summary "make, read and install Tomel language tables")
  set(tomel-picture_summary "convert Tomel text pictures to and from PNG")
  set(tomel-builder_summary "make and edit Tomel books in a window")
  set(man_dir ${CMAKE_BINARY_DIR}/man)
  set(man_pages)
  foreach(tool ${tomel_tools})
    set(page ${man_dir}/${tool}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DOUTPUT=${page}.commands
          "-DSEE_ALSO=${tomel_tools}"
          -P ${CMAKE_CURRENT_LIST_DIR}/ManPageCommands.cmake
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        ${HELP2MAN_PROGRAM} --no-info --no-discard-stderr --section=1
          --version-string=${PROJECT_VERSION} "--name=${${tool}_summary}"
          --include=${page}.commands --output=${page} $<TARGET_FILE:${tool}>
      COMMAND ${GZIP_PROGRAM} -9nf ${page}
      DEPENDS ${tool} ${CMAKE_CURRENT_LIST_DIR}/ManPageCommands.cmake
      COMMENT "Making the man page of ${tool}"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(tomel_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
