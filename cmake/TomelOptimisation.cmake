# Which code is compiled for size. Optimised builds compile everything at -O2
# (the top CMakeLists.txt), except the files listed here: code that is cold in
# the reader (building its window and dialogs, commands run on a click, tables
# read once), compiled with -Os so that the reader fits in front of its book.
# Byte loops, the RTF parser and reader, loading and searching stay at -O2.
set(tomel_cold_sources
  src/app/form1.cpp
  src/app/reader_main.cpp
  src/app/starter/image_check.cpp
  src/app/starter/notice.cpp
  src/app/starter/runtime_cache.cpp
  src/app/starter/runtime_index.cpp
  src/app/starter/starter_main.cpp
  src/pictures/book_icon.cpp
  src/pictures/glyphs.cpp
  src/richtext/print.cpp
  src/richtext/rich_edit.cpp
  src/richtext/rtf_codepage_tables.cpp
  src/richtext/rtf_writer.cpp
  src/search/find_dialog.cpp
  src/support/desktop_entry.cpp
  src/support/file_identity.cpp
  src/support/general.cpp
  src/support/input_dialog.cpp
  src/support/language.cpp
  src/support/misc.cpp
  src/support/modal.cpp
  src/support/open_document.cpp
  src/support/paths.cpp
  src/support/services.cpp
  src/viewer/chapter_list.cpp
  src/viewer/commands.cpp
  src/viewer/links.cpp
  src/viewer/navigation.cpp
  src/viewer/printing.cpp
  src/viewer/search.cpp
  src/viewer/send_to.cpp
  src/viewer/tomel.cpp
  src/viewer/view_form.cpp
  src/viewer/window.cpp
)
foreach(source IN LISTS tomel_cold_sources)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${source})
    message(FATAL_ERROR "cmake/TomelOptimisation.cmake lists ${source}, which does not exist")
  endif()
  get_filename_component(folder ${PROJECT_SOURCE_DIR}/${source} DIRECTORY)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/${source} DIRECTORY ${folder}
    PROPERTIES COMPILE_OPTIONS "$<$<CONFIG:Release,RelWithDebInfo>:-Os>")
endforeach()
