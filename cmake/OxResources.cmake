# Built-in resources: files compiled into a program and found at run time by type and name
# (platform/win/Resources.h, docs/RESOURCES.md).
#
#   ox_add_resources(<program> NAME <set> FILES <name> <type> <file> [<name> <type> <file> ...])
#
# Each triple is one resource. <name> and <type> are a text (compared without regard to ASCII
# case at run time) or a number, an integer id ("#101" too, quoted); the types RT_CURSOR,
# RT_BITMAP and RT_RCDATA stand for their ids. <file> is relative to the calling folder. An
# RT_BITMAP file is a .bmp file, kept without its 14-byte file header as the platform keeps bitmaps; every other file is
# kept byte for byte. The set becomes a C++ source of the program, made at build time by running
# this file as a script, and made again whenever a file of the set changes. Its table is constant
# data in a linker section that the look-up walks (platform/win/Resources.h), so nothing runs at
# start-up; it belongs to the program's module (HInstance). Resources belong to programs, so
# the target must be an executable; a library's resources are listed by the programs that link
# it.
#
# Only CMake itself does the work (file(READ ... HEX)), so a clean machine needs nothing more.

set(OX_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# The C++ form of a key: "{nullptr, 10}" for an id, "{u\"TEXT\", 0}" for a text.
function(ox_resource_key value kind out)
  if(value MATCHES "^#?([0-9]+)$")
    set(id ${CMAKE_MATCH_1})
    if(id GREATER 65535 OR id EQUAL 0)
      message(FATAL_ERROR "ox_add_resources: the ${kind} id ${value} is not between 1 and 65535")
    endif()
    math(EXPR id "${id}")  # drops leading zeros
    set(${out} "{nullptr, ${id}}" PARENT_SCOPE)
  elseif(kind STREQUAL "type" AND value STREQUAL "RT_CURSOR")
    set(${out} "{nullptr, 1}" PARENT_SCOPE)
  elseif(kind STREQUAL "type" AND value STREQUAL "RT_BITMAP")
    set(${out} "{nullptr, 2}" PARENT_SCOPE)
  elseif(kind STREQUAL "type" AND value STREQUAL "RT_RCDATA")
    set(${out} "{nullptr, 10}" PARENT_SCOPE)
  elseif(value MATCHES "^[A-Za-z_][A-Za-z0-9_.-]*$")
    set(${out} "{u\"${value}\", 0}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "ox_add_resources: the ${kind} \"${value}\" is neither an id nor a plain name "
                        "(letters, digits, '_', '.', '-')")
  endif()
endfunction()

function(ox_add_resources target)
  cmake_parse_arguments(ARG "" "NAME" "FILES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "ox_add_resources: NAME must be a plain identifier")
  endif()
  get_target_property(kind ${target} TYPE)
  if(NOT kind STREQUAL "EXECUTABLE")
    message(FATAL_ERROR "ox_add_resources: ${target} is a ${kind}; resources belong to programs")
  endif()
  list(LENGTH ARG_FILES count)
  math(EXPR rest "${count} % 3")
  if(count EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "ox_add_resources: FILES takes triples of name, type and file")
  endif()

  # The program's keys so far, folded as the look-up folds them: two resources of one type and
  # name would hide each other.
  get_target_property(taken ${target} OX_RESOURCE_KEYS)
  if(NOT taken)
    set(taken)
  endif()
  set(lines)
  set(files)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET ARG_FILES ${i} name)
    list(GET ARG_FILES ${j} type)
    list(GET ARG_FILES ${k} file)
    ox_resource_key("${name}" name name_key)
    ox_resource_key("${type}" type type_key)
    string(TOUPPER "${type_key}|${name_key}" folded)
    if(folded IN_LIST taken)
      message(FATAL_ERROR "ox_add_resources: ${target} has the resource ${type} ${name} twice")
    endif()
    list(APPEND taken "${folded}")
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    # Files made by the build (under the build folder) need not be there yet.
    string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
    if(NOT EXISTS "${path}" AND NOT in_build EQUAL 0)
      message(FATAL_ERROR "ox_add_resources: ${path} does not exist")
    endif()
    set(strip 0)
    if(type_key STREQUAL "{nullptr, 2}")
      set(strip 14)
    endif()
    # One line per resource for the script: keys, bytes to skip, file.
    list(APPEND lines "${type_key}\t${name_key}\t${strip}\t${path}")
    list(APPEND files "${path}")
  endforeach()
  set_property(TARGET ${target} PROPERTY OX_RESOURCE_KEYS "${taken}")

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(list_file ${folder}/${target}.${ARG_NAME}.txt)
  set(source ${folder}/${target}.${ARG_NAME}.cpp)
  list(JOIN lines "\n" content)
  # Written only when it changes, so a configure run alone rebuilds nothing.
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n" @ONLY)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOX_RESOURCE_LIST=${list_file} -DOX_RESOURCE_SOURCE=${source} -DOX_RESOURCE_SET=${ARG_NAME} -P ${OX_RESOURCES_SCRIPT}
    DEPENDS ${files} ${list_file} ${OX_RESOURCES_SCRIPT}
    COMMENT "Compiling the resources ${ARG_NAME} of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()

# ---------------------------------------------------------------------------------------------
# Script mode: writes the source of one set.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED OX_RESOURCE_LIST)
  file(STRINGS ${OX_RESOURCE_LIST} lines)
  string(REPEAT "[0-9a-f]" 64 line_digits)
  set(data "")
  set(entries "")
  set(index 0)
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 type_key)
    list(GET fields 1 name_key)
    list(GET fields 2 strip)
    list(GET fields 3 path)
    if(strip GREATER 0)
      file(READ ${path} signature LIMIT 2 HEX)
      file(SIZE ${path} size)
      if(NOT signature STREQUAL "424d" OR size LESS ${strip})
        message(FATAL_ERROR "ox_add_resources: ${path} is not a .bmp file")
      endif()
      file(READ ${path} hex OFFSET ${strip} HEX)
    else()
      file(READ ${path} hex HEX)
    endif()
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # A string literal of \x escapes: each escape ends at the next backslash or quote, and
    # compilers take long literals far faster than long lists of numbers. 32 bytes a line.
    string(REGEX REPLACE "(${line_digits})" "\\1|" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" hex "${hex}")
    string(REPLACE "|" "\"\n    \"" hex "${hex}")
    string(APPEND data "// ${path}\nalignas(8) const unsigned char Data${index}[] =\n    \"${hex}\";\n")
    string(APPEND entries "    {${type_key}, ${name_key}, Data${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE ${OX_RESOURCE_SOURCE}
       "// Made by cmake/OxResources.cmake from ${OX_RESOURCE_LIST}; do not edit.\n"
       "#include \"platform/win/Resources.h\"\n\nnamespace {\n\n${data}\n"
       "const TResourceEntry Entries[] = {\n${entries}};\n\n"
       "const TResourceTable Table{Entries, sizeof(Entries) / sizeof(Entries[0])};\n\n"
       "}  // namespace\n\n"
       "// Listed for the look-up by the linker (platform/win/Resources.h).\n"
       "[[gnu::used, gnu::section(\"oxc_resource_tables\")]] const TResourceTable* const OxResourceTable_${OX_RESOURCE_SET} = &Table;\n")
endif()
