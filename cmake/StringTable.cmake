# Turns the STRINGTABLEs of a resource script into a C++ table for LoadStr.
# Each table follows a line   LANGUAGE LANG_<name>, SUBLANG_<name>
# and its entries are lines of the form   <number>, "<text>"
# The text keeps its escapes (\n), which mean the same in C++.

# The locale name (language, or language_TERRITORY) of a LANGUAGE statement;
# the English table is the one for every other language.
function(locale_of lang sublang out)
  set(names
    LANG_ENGLISH en LANG_GERMAN de LANG_FRENCH fr LANG_SPANISH es LANG_ITALIAN it
    LANG_POLISH pl LANG_RUSSIAN ru LANG_JAPANESE ja)
  set(territorial
    LANG_PORTUGUESE/SUBLANG_PORTUGUESE_BRAZILIAN pt_BR
    LANG_CHINESE/SUBLANG_CHINESE_SIMPLIFIED zh_CN)
  list(FIND territorial "${lang}/${sublang}" at)
  if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET territorial ${at} name)
  else()
    list(FIND names "${lang}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${INPUT}: no locale name known for LANGUAGE ${lang}, ${sublang}")
    endif()
    math(EXPR at "${at} + 1")
    list(GET names ${at} name)
  endif()
  if(name STREQUAL "en")
    set(name "")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

file(STRINGS ${INPUT} lines ENCODING UTF-8)
set(body "")
set(locale "")
set(inLanguage FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*LANGUAGE[ \t]+([A-Z_]+)[ \t]*,[ \t]*([A-Z_]+)")
    locale_of(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} locale)
    set(inLanguage TRUE)
  elseif(line MATCHES "^[ \t]*([0-9]+)[ \t]*,?[ \t]*(\".*\")[ \t]*$")
    if(NOT inLanguage)
      message(FATAL_ERROR "${INPUT}: string table entry before any LANGUAGE statement")
    endif()
    string(APPEND body "    {\"${locale}\", ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}},\n")
  endif()
endforeach()
file(WRITE ${OUTPUT}.tmp
"// Generated from the program's resource script; do not edit.
#include \"platform/stringtable.h\"

const StringResource kStringResources[] = {
${body}};
const std::size_t kStringResourceCount = sizeof kStringResources / sizeof kStringResources[0];
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
