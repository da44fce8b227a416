# Turns the STRINGTABLE of a resource script into a C++ table for LoadStr.
# Entries are lines of the form:   <number>, "<text>"
# The text keeps its escapes (\n), which mean the same in C++.
file(STRINGS ${INPUT} lines)
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*([0-9]+)[ \t]*,?[ \t]*(\".*\")[ \t]*$")
    string(APPEND body "    {${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}},\n")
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
