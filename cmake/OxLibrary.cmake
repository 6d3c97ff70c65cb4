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

# ox_test(NAME DIR LINKS ... [EXCLUDE sub-folder ...]): one GoogleTest program of every test source
# below DIR but the sub-folders named (programs of their own). CTest lists each test case (as
# Suite.Case), so `ctest -R Dictionary` runs one group and the log names every case; each case runs
# in a process of its own.
function(ox_test name)
  cmake_parse_arguments(ARG "" "DIR" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/${folder}/")
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} ox_golden GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Test files that are made once and kept (tests/fixtures/<format>/) are found through this folder.
  target_compile_definitions(${name} PRIVATE OX_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  # The fonts every test program reads, written by tests/CMakeLists.txt.
  target_compile_definitions(${name} PRIVATE OX_TEST_FONTS_CONF="${CMAKE_BINARY_DIR}/tests/fixtures/fonts/test-fonts.conf")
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

# ox_bench(NAME SOURCES... PEERS ...): one Google Benchmark program over the foundation. Each peer
# (EXPATW, LIBXML2, PUGIXML, MUPARSER, PANGO) is linked in only where it is found, and then defines
# OX_BENCH_<PEER> for the program; a peer that is missing leaves its side out.
function(ox_bench_find_peer peer)
  # Looked up once per configure run, however many programs name the peer.
  get_property(checked GLOBAL PROPERTY OX_BENCH_PEER_${peer}_CHECKED)
  if(checked)
    return()
  endif()
  set_property(GLOBAL PROPERTY OX_BENCH_PEER_${peer}_CHECKED TRUE)
  set(libraries)
  set(includes)
  if(peer STREQUAL "EXPATW")
    find_library(OX_EXPATW_LIBRARY expatw)
    find_path(OX_EXPAT_INCLUDE_DIR expat.h)
    if(OX_EXPATW_LIBRARY AND OX_EXPAT_INCLUDE_DIR)
      set(libraries ${OX_EXPATW_LIBRARY})
      set(includes ${OX_EXPAT_INCLUDE_DIR})
    endif()
  elseif(peer STREQUAL "LIBXML2")
    pkg_check_modules(OX_LIBXML2 QUIET IMPORTED_TARGET GLOBAL libxml-2.0)
    if(OX_LIBXML2_FOUND)
      set(libraries PkgConfig::OX_LIBXML2)
    endif()
  elseif(peer STREQUAL "PUGIXML")
    find_package(pugixml CONFIG QUIET)
    if(TARGET pugixml::pugixml)
      set(libraries pugixml::pugixml)
    elseif(TARGET pugixml)
      set(libraries pugixml)
    endif()
  elseif(peer STREQUAL "MUPARSER")
    pkg_check_modules(OX_MUPARSER QUIET IMPORTED_TARGET GLOBAL muparser)
    if(OX_MUPARSER_FOUND)
      set(libraries PkgConfig::OX_MUPARSER)
    endif()
  elseif(peer STREQUAL "PANGO")
    pkg_check_modules(OX_PANGO QUIET IMPORTED_TARGET GLOBAL pangocairo)
    if(OX_PANGO_FOUND)
      set(libraries PkgConfig::OX_PANGO)
    endif()
  else()
    message(FATAL_ERROR "ox_bench: unknown peer ${peer}")
  endif()
  if(NOT libraries)
    message(STATUS "Benchmark peer ${peer} not found: its side is left out")
    return()
  endif()
  add_library(ox_bench_peer_${peer} INTERFACE)
  target_compile_definitions(ox_bench_peer_${peer} INTERFACE OX_BENCH_${peer})
  target_include_directories(ox_bench_peer_${peer} SYSTEM INTERFACE ${includes})
  target_link_libraries(ox_bench_peer_${peer} INTERFACE ${libraries})
endfunction()

function(ox_bench name)
  cmake_parse_arguments(ARG "" "" "PEERS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE oxc_base benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  foreach(peer IN LISTS ARG_PEERS)
    string(TOUPPER ${peer} peer)
    ox_bench_find_peer(${peer})
    if(TARGET ox_bench_peer_${peer})
      target_link_libraries(${name} PRIVATE ox_bench_peer_${peer})
    endif()
  endforeach()
endfunction()
