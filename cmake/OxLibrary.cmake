# ox_library(NAME DIR... LINKS ...): a static library of every source below the given folders.
function(ox_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# ox_test(NAME DIR LINKS ...): one GoogleTest program of every test source below DIR. CTest lists
# each test case (as Suite.Case), so `ctest -R Dictionary` runs one group and the log names every
# case; each case runs in a process of its own.
function(ox_test name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The list is read at build time by running the program, which starts the modules first; under
  # the sanitizers on a loaded machine that takes far longer than the default 5 seconds.
  gtest_discover_tests(${name}
    EXTRA_ARGS --gtest_brief=1
    DISCOVERY_TIMEOUT 120
    # One variable per property: a list value would be split apart on its way into the script
    # that the discovery writes.
    PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
      ENVIRONMENT_MODIFICATION "UBSAN_OPTIONS=set:print_stacktrace=1:halt_on_error=1")
endfunction()
