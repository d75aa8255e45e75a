# Writes a C++ source holding every file under ROOT as a byte array, for SResProviderPE.
# Called at build time: cmake -DROOT=<resources> -DOUT=<file.cpp> -DLIST=<file list> -P EmbedResources.cmake
# The list holds one path per line, relative to ROOT and sorted, so the output is deterministic.

file(STRINGS "${LIST}" files)
set(body "// Generated from resources/ by EmbedResources.cmake. Do not edit.\n#include \"SEmbeddedResources.h\"\n\nnamespace SOUI {\nnamespace {\n")
set(index 0)
set(table "")
foreach(rel IN LISTS files)
  if(rel STREQUAL "")
    continue()
  endif()
  file(READ "${ROOT}/${rel}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char kData${index}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${rel}\", kData${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nconst EmbeddedResource kEmbeddedResources[] = {\n${table}    {nullptr, nullptr, 0}};\nconst size_t kEmbeddedResourceCount = ${index};\n\n}  // namespace SOUI\n")

# Rewrite only on change, so an unchanged tree does not rebuild the library.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${body}")
