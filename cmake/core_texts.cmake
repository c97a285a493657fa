# Writes every text the core marks with TSX_TRANSLATE_NOOP("Core", ...) into a
# C++ list, so the windows can tell which format a finished message was made
# from and translate it with its values in place. The string literals are
# copied as they are written, so the list holds exactly what the core uses.
#   cmake -DOUT=core_texts.inc -DSOURCES=a.cpp;b.h -P core_texts.cmake
set(literal "\"([^\"\\\\]|\\\\.)*\"")
set(space "[ \t\r\n]*")
set(entries "")
foreach(source IN LISTS SOURCES)
  file(READ "${source}" text)
  # a ';' or a bracket would split the list of matches in two
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REGEX MATCHALL "TSX_TRANSLATE_NOOP\\(\"Core\",${space}(${literal}${space})+\\)" hits "${text}")
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE "^TSX_TRANSLATE_NOOP\\(\"Core\",${space}" "" hit "${hit}")
    string(REGEX REPLACE "${space}\\)$" "" hit "${hit}")
    string(REPLACE "@SEMICOLON@" ";" hit "${hit}")
    string(REPLACE "@OPEN@" "[" hit "${hit}")
    string(REPLACE "@CLOSE@" "]" hit "${hit}")
    string(APPEND entries "    ${hit},\n")
  endforeach()
endforeach()
set(content "// Made by cmake/core_texts.cmake from the core's sources; not to be edited.\n${entries}")
# rewritten only when the list changed, so a core edit rebuilds one file at most
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
