# Build helpers shared by every module: one static library per module with the
# project's warning and floating-point flags, and one GoogleTest executable per
# test folder.

# Flags that keep the numbers reproducible: no contraction into FMA, no fast-math.
function(korvale_apply_flags target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 /fp:precise)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wfloat-conversion -ffp-contract=off)
  endif()
endfunction()

# Sanitizer builds instrument every target that follows, libraries, tests
# and programs alike, and any report ends the program (no recovery), so the
# test or harness that meets one fails. scripts/sanitizer-options.sh holds
# the run-time half (suppressions, where reports go).
if(KORVALE_SANITIZE OR KORVALE_FUZZ)
  if(MSVC)
    message(FATAL_ERROR "KORVALE_SANITIZE and KORVALE_FUZZ need GCC or Clang")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  # The gis module, a shared object, links static libraries, and clang's
  # UndefinedBehaviorSanitizer emits references that position-independent
  # executable code may not carry into one.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
if(KORVALE_FUZZ)
  # Coverage for libFuzzer in every library; the harnesses add its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# korvale_add_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# makes the static library korvale_<name> with the alias Korvale::<name>.
# Its headers live in include/ beside the list that calls this, one folder per
# module below it ("geo/GeoConv.h", "block/MeshStore.h"), and that folder is the
# only include root the library hands on: a target reaches a header only by
# linking the library that owns it. The headers are part of the target so
# that AUTOMOC sees the Qt classes among them. Every library is listed in the
# global property KORVALE_LIBRARIES (the fuzz harnesses link them all).
function(korvale_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
  add_library(korvale_${name} STATIC ${ARG_SOURCES} ${headers})
  add_library(Korvale::${name} ALIAS korvale_${name})
  set_property(GLOBAL APPEND PROPERTY KORVALE_LIBRARIES Korvale::${name})
  target_include_directories(korvale_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_features(korvale_${name} PUBLIC cxx_std_20)
  target_link_libraries(korvale_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
  korvale_apply_flags(korvale_${name})
endfunction()

# korvale_add_support_library(<name> [SOURCES ...] [DEPS ...] [PUBLIC_DEPS ...])
# A library of the tools, the tests or the benchmarks (a generator's core, the
# helpers several suites share): korvale_<name>, its headers in include/ beside
# the list that calls it, handed on only by linking, as a module's are.
# Without SOURCES it is header-only (an interface library). It is no part of
# the product, so KORVALE_LIBRARIES does not list it.
function(korvale_add_support_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(korvale_${name} STATIC ${ARG_SOURCES})
    target_include_directories(korvale_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_compile_features(korvale_${name} PUBLIC cxx_std_20)
    target_link_libraries(korvale_${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS})
    korvale_apply_flags(korvale_${name})
  else()
    add_library(korvale_${name} INTERFACE)
    target_include_directories(korvale_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(korvale_${name} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_DEPS})
  endif()
endfunction()

# korvale_add_test(<name> SOURCES ... [DEPS ...] [GUI] [ENVIRONMENT ...])
# A GUI suite gets the Qt test main (a QApplication and the GL format), is
# discovered when it runs (no display needed at build time), is labelled gui and
# also runs once as a whole process (<name>.WholeProcess).
# GUI tests share one display and its pointer, so they never run at the same time.
# Every suite gets its own temporary XDG_CONFIG_HOME so the real settings store
# never touches the user's.
function(korvale_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  korvale_apply_flags(${name})
  set(config_home ${CMAKE_BINARY_DIR}/test-config/${name})
  file(MAKE_DIRECTORY ${config_home})
  # PROJ looks for grids in the user's data directory too: an empty one of
  # the test's own, so a grid the user installed cannot change what a test
  # of a missing grid sees.
  set(data_home ${CMAKE_BINARY_DIR}/test-data/${name})
  file(MAKE_DIRECTORY ${data_home})
  set(env "XDG_CONFIG_HOME=${config_home}" "XDG_DATA_HOME=${data_home}" ${ARG_ENVIRONMENT})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE korvale_gui_test_main ${ARG_DEPS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS gui RESOURCE_LOCK display)
    # The whole suite once more in one process: a test that leaves the
    # application's state behind (a button held down, a window open) fails a
    # later test there, which the runs of one test each above would hide.
    add_test(NAME ${name}.WholeProcess COMMAND ${name})
    set_tests_properties(${name}.WholeProcess PROPERTIES LABELS gui ENVIRONMENT "${env}"
                         RESOURCE_LOCK display)
  else()
    target_link_libraries(${name} PRIVATE korvale_test_main ${ARG_DEPS})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
  # gtest_discover_tests splits a list handed to PROPERTIES (CMake 3.25), so
  # the environment reaches the discovered tests (${name}_TESTS) through a
  # file that ctest reads after theirs.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file} "if(${name}_TESTS)\n"
                         "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
                         "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# korvale_add_bench(<name> SOURCES ... [DEPS ...])
# Every header a benchmark reaches comes with DEPS (the libraries, the
# generators' cores, the tests' fixtures), or lies beside it in bench/.
function(korvale_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  korvale_apply_flags(${name})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_DEPS})
endfunction()
