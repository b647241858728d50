# Which code is compiled for size. Optimised builds compile everything at -O2
# (the top CMakeLists.txt), except the files listed here: code that is cold in
# the reader (building its window and dialogs, commands run on a click, tables
# read once), compiled with -Os so that the reader fits in front of its book.
# Byte loops, the RTF parser and reader, loading, and the text searches
# (richtext's PlainText and FindPhrase, which the chapter search only calls
# chapter by chapter) stay at -O2.
#
# The cold files of a library are compiled as a target of their own
# (<library>_cold, an object library linked into it), or the whole library
# is compiled for size when all of its files are cold: a unity build still
# combines them, which it never does with a file that has options of its own.
set(tomel_cold_sources
  src/app/form1.cpp
  src/app/reader_main.cpp
  src/app/starter/image_check.cpp
  src/app/starter/notice.cpp
  src/app/starter/runtime_cache.cpp
  src/app/starter/starter_main.cpp
  src/pictures/book_icon.cpp
  src/runtime/runtime_index.cpp
  src/pictures/glyphs.cpp
  src/richtext/print.cpp
  src/richtext/rich_edit.cpp
  src/richtext/rtf_codepage_tables.cpp
  src/richtext/rtf_writer.cpp
  src/search/chapter_search.cpp
  src/search/find_dialog.cpp
  src/storage/huge_pages.cpp
  src/support/desktop_entry.cpp
  src/support/file_identity.cpp
  src/support/file_write.cpp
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
  src/viewer/look.cpp
  src/viewer/navigation.cpp
  src/viewer/printing.cpp
  src/viewer/reading_place.cpp
  src/viewer/reading_state.cpp
  src/viewer/search.cpp
  src/viewer/send_to.cpp
  src/viewer/tomel.cpp
  src/viewer/view_form.cpp
  src/viewer/window.cpp
)
# The targets that hold them.
set(tomel_cold_targets tomel_runtime tomel_storage tomel_support tomel_pictures tomel_richtext tomel_search tomel_viewer tomel_app
  tomel_reader tomel_starter tomel)
set(tomel_for_size "$<$<CONFIG:Release,RelWithDebInfo>:-Os>")

set(tomel_cold_paths)
foreach(source IN LISTS tomel_cold_sources)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${source})
    message(FATAL_ERROR "cmake/TomelOptimisation.cmake lists ${source}, which does not exist")
  endif()
  list(APPEND tomel_cold_paths ${PROJECT_SOURCE_DIR}/${source})
endforeach()

set(tomel_cold_placed)
foreach(target IN LISTS tomel_cold_targets)
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(cold)
  set(hot)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    if(path IN_LIST tomel_cold_paths)
      list(APPEND cold ${path})
    else()
      list(APPEND hot ${source})
    endif()
  endforeach()
  list(APPEND tomel_cold_placed ${cold})
  if(NOT cold)
    continue()
  elseif(NOT hot)
    target_compile_options(${target} PRIVATE ${tomel_for_size})
    continue()
  endif()
  # The cold files move to an object library that builds as its library
  # would, and whose objects go into it.
  add_library(${target}_cold OBJECT ${cold})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS AUTOMOC)
    get_target_property(value ${target} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${target}_cold PROPERTY ${property} ${value})
    endif()
  endforeach()
  get_target_property(links ${target} LINK_LIBRARIES)
  target_link_libraries(${target}_cold PRIVATE ${links})
  target_compile_options(${target}_cold PRIVATE ${tomel_for_size})
  set_property(TARGET ${target} PROPERTY SOURCES ${hot})
  target_link_libraries(${target} PRIVATE ${target}_cold)
endforeach()

foreach(path IN LISTS tomel_cold_paths)
  if(NOT path IN_LIST tomel_cold_placed)
    message(FATAL_ERROR "cmake/TomelOptimisation.cmake: ${path} is in none of tomel_cold_targets")
  endif()
endforeach()
