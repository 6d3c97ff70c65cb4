# What ox_add_resources refuses at configure time, and the generator's refusal of a bitmap that is
# no .bmp file: each case is a small project of its own, configured in a fresh folder, whose
# output must hold the case's sentence. Run as a script:
#   cmake -DOX_SOURCE_DIR=<checkout> -DOX_WORK_DIR=<scratch folder> -P OxResourcesTest.cmake
cmake_minimum_required(VERSION 3.25)

set(failures 0)
file(REMOVE_RECURSE ${OX_WORK_DIR})
file(MAKE_DIRECTORY ${OX_WORK_DIR})
file(WRITE ${OX_WORK_DIR}/blob.bin "bytes")
file(WRITE ${OX_WORK_DIR}/not_a_bitmap.bmp "PNG, not BM, and more than fourteen bytes")

# Configures a project whose body is Calls and expects Expected in its output: a sentence, or
# "(success)" for a project that configures.
function(expect_configure where calls expected)
  string(MAKE_C_IDENTIFIER "${where}" folder)
  set(project ${OX_WORK_DIR}/${folder})
  file(MAKE_DIRECTORY ${project})
  file(WRITE ${project}/main.cpp "int main() { return 0; }\n")
  # Only a project that must configure whole needs a compiler.
  set(languages NONE)
  if(expected STREQUAL "(success)")
    set(languages CXX)
  endif()
  file(WRITE ${project}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(Case LANGUAGES ${languages})\n"
       "include(${OX_SOURCE_DIR}/cmake/OxResources.cmake)\n${calls}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  if(expected STREQUAL "(success)")
    set(passed FALSE)
    if(status EQUAL 0)
      set(passed TRUE)
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    set(passed FALSE)
    if(NOT status EQUAL 0 AND at GREATER -1)
      set(passed TRUE)
    endif()
  endif()
  if(NOT passed)
    message("FAILED: ${where}: expected \"${expected}\", got status ${status}: ${output}")
    math(EXPR count "${failures} + 1")
    set(failures ${count} PARENT_SCOPE)
  else()
    message("passed: ${where}")
  endif()
endfunction()

set(program "add_executable(p main.cpp)\n")
set(blob ${OX_WORK_DIR}/blob.bin)
expect_configure("a program with a text name, an id and the standard types"
  "${program}ox_add_resources(p NAME Set FILES LOGO PNG ${blob} 101 RT_RCDATA ${blob} \"#7\" RT_BITMAP ${blob})"
  "(success)")
expect_configure("one type and name twice, in another case"
  "${program}ox_add_resources(p NAME Set FILES Logo PNG ${blob} LOGO png ${blob})"
  "p has the resource png LOGO twice")
expect_configure("one id twice across two sets, once as #text"
  "${program}ox_add_resources(p NAME One FILES 101 RT_RCDATA ${blob})\nox_add_resources(p NAME Two FILES \"#101\" 10 ${blob})"
  "p has the resource 10 #101 twice")
expect_configure("a name with a space"
  "${program}ox_add_resources(p NAME Set FILES \"A B\" PNG ${blob})"
  "the name \"A B\" is neither an id nor a plain name")
expect_configure("an id of 0" "${program}ox_add_resources(p NAME Set FILES 0 PNG ${blob})"
  "the name id 0 is not between 1 and 65535")
expect_configure("a type id beyond 16 bits" "${program}ox_add_resources(p NAME Set FILES X 65536 ${blob})"
  "the type id 65536 is not between 1 and 65535")
expect_configure("FILES not in triples" "${program}ox_add_resources(p NAME Set FILES X PNG)"
  "FILES takes triples of name, type and file")
expect_configure("a missing file" "${program}ox_add_resources(p NAME Set FILES X PNG ${OX_WORK_DIR}/gone.bin)"
  "gone.bin does not exist")
expect_configure("a library" "add_library(l INTERFACE)\nox_add_resources(l NAME Set FILES X PNG ${blob})"
  "l is a INTERFACE_LIBRARY; resources belong to programs")
expect_configure("a set without a name" "${program}ox_add_resources(p FILES X PNG ${blob})"
  "NAME must be a plain identifier")

# The generator, run as the build runs it, on a bitmap that does not start with "BM".
file(WRITE ${OX_WORK_DIR}/list.txt "{nullptr, 2}\t{u\"X\", 0}\t14\t${OX_WORK_DIR}/not_a_bitmap.bmp\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DOX_RESOURCE_LIST=${OX_WORK_DIR}/list.txt
                        -DOX_RESOURCE_SOURCE=${OX_WORK_DIR}/out.cpp -DOX_RESOURCE_SET=Set
                        -P ${OX_SOURCE_DIR}/cmake/OxResources.cmake
                RESULT_VARIABLE status ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
string(FIND "${output}" "not_a_bitmap.bmp is not a .bmp file" at)
if(status EQUAL 0 OR at EQUAL -1 OR EXISTS ${OX_WORK_DIR}/out.cpp)
  message("FAILED: a bitmap that is no .bmp file: status ${status}: ${output}")
  math(EXPR failures "${failures} + 1")
else()
  message("passed: a bitmap that is no .bmp file")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
