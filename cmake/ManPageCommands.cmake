# cmake -DTOOL=PROGRAM -DOUTPUT=FILE [-DSEE_ALSO=tool;...] -P ManPageCommands.cmake
#
# Writes a help2man include file: a SEE ALSO section naming the other tools,
# and a COMMANDS section: for a tool whose
# --help lists its commands under a "Commands:" line (two-space indented
# names), the --help text of each command. A tool without such a list, or a
# command whose --help fails, adds nothing, so the page is never worse than
# help2man's own.
execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE top RESULT_VARIABLE rc ERROR_QUIET)
set(commands)
if(rc EQUAL 0)
  string(REPLACE "\n" ";" lines "${top}")
  set(in_list FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Commands:")
      set(in_list TRUE)
    elseif(in_list AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      list(APPEND commands "${CMAKE_MATCH_1}")
    elseif(in_list AND NOT line MATCHES "^ ")
      set(in_list FALSE)
    endif()
  endforeach()
endif()

set(section "")
foreach(command IN LISTS commands)
  execute_process(COMMAND "${TOOL}" ${command} --help
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR text STREQUAL "")
    continue()
  endif()
  # Shown as written: backslashes escaped, and no line read as a roff request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND section ".SS ${command}\n.nf\n${text}\n.fi\n")
endforeach()

set(include "")
if(NOT section STREQUAL "")
  string(APPEND include "[COMMANDS]\n${section}")
endif()
get_filename_component(self "${TOOL}" NAME)
list(REMOVE_ITEM SEE_ALSO "${self}")
list(TRANSFORM SEE_ALSO APPEND " (1)")
list(TRANSFORM SEE_ALSO PREPEND ".BR ")
list(JOIN SEE_ALSO ",\n" see_also)
string(APPEND include "[SEE ALSO]\n${see_also}\n")
file(WRITE "${OUTPUT}" "${include}")
