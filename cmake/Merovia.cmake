# Settings and helpers shared by every component of every build tree.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

enable_testing()
include(GoogleTest)

# GoogleTest from Debian's sources, built for this tree's target, before our
# own warning flags so that they apply to our code only.
set(MEROVIA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${MEROVIA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)

option(MEROVIA_WERROR "Treat warnings in our own code as errors" ON)
add_compile_options(-Wall -Wextra)
if(MEROVIA_WERROR)
  add_compile_options(-Werror)
endif()

# Address and undefined-behaviour sanitizers on the Linux trees.  Kernel
# modules may leave them out (see MEROVIA_SANITIZE_FLAGS).  The fuzz tree
# adds libFuzzer's coverage to all code; its fuzz targets link libFuzzer.
if(MEROVIA_TARGET STREQUAL "win32")
  set(MEROVIA_SANITIZE_DEFAULT OFF)
else()
  set(MEROVIA_SANITIZE_DEFAULT ON)
endif()
option(MEROVIA_SANITIZE "Build with ASan and UBSan" ${MEROVIA_SANITIZE_DEFAULT})
set(MEROVIA_SANITIZE_FLAGS "")
if(MEROVIA_TARGET STREQUAL "fuzz")
  set(MEROVIA_SANITIZE_FLAGS -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${MEROVIA_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
elseif(MEROVIA_SANITIZE)
  set(MEROVIA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${MEROVIA_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

if(MEROVIA_TARGET STREQUAL "win32")
  # Tests run under 32-bit Wine in a prefix inside this build tree.
  set(MEROVIA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                 GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  add_compile_definitions(WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0500 WINVER=0x0500)
endif()

# The tests' shared support, header only: merovia/eventually.h.
add_library(merovia_testing INTERFACE)
target_include_directories(merovia_testing INTERFACE ${CMAKE_SOURCE_DIR}/platform/testing)

# merovia_add_test(NAME <exe> SOURCES ... [LIBS ...] [PREFIX <name>]
#                  [ENVIRONMENT VAR=value ...] [LABELS ...])
# A GoogleTest program; every test case shows in ctest as <PREFIX>.<Suite>.<Case>
# (PREFIX defaults to the program's name).  The cases are listed when ctest
# runs, so a cross-built program is only run under its emulator then.
function(merovia_add_test)
  cmake_parse_arguments(T "" "NAME;PREFIX" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  if(NOT T_PREFIX)
    set(T_PREFIX ${T_NAME})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} merovia_testing GTest::gmock GTest::gtest_main)
  if(MEROVIA_TARGET STREQUAL "fuzz")
    return()  # built on request only, run by the host and i386 trees
  endif()
  # Property values go on as single words: a list's separators escaped, and
  # an empty environment left out (an empty value would shift the pairs
  # after it).
  set(labels ${MEROVIA_TARGET} ${T_LABELS})
  string(REPLACE ";" "\\;" labels "${labels}")
  set(properties LABELS "${labels}")
  if(T_ENVIRONMENT)
    string(REPLACE ";" "\\;" environment "${T_ENVIRONMENT}")
    list(APPEND properties ENVIRONMENT "${environment}")
  endif()
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_PREFIX}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties})
endfunction()

# merovia_add_fuzzer(NAME <exe> SOURCES ... [LIBS ...] SEEDS <dir> ... [OPTIONS ...])
# A libFuzzer program on its own LLVMFuzzerTestOneInput, built in the fuzz
# tree only (the host and i386 trees run plain fuzz drivers under gcc).  It
# shows in ctest as fuzz.<exe without "fuzz_">: a run of MEROVIA_FUZZ_SECONDS
# from the seed files in the SEEDS folders that keeps what it learns in a
# corpus folder of the build tree and any failing input as
# <build folder>/<exe>-crash-*.  OPTIONS go to libFuzzer.
set(MEROVIA_FUZZ_SECONDS 20 CACHE STRING "Time each fuzzer runs in the fuzz tree's tests")
function(merovia_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;SEEDS;OPTIONS" ${ARGN})
  if(NOT MEROVIA_TARGET STREQUAL "fuzz")
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES EXCLUDE_FROM_ALL FALSE)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  string(REGEX REPLACE "^fuzz_" "" test_name ${F_NAME})
  add_test(NAME fuzz.${test_name}
    COMMAND ${F_NAME} -max_total_time=${MEROVIA_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-
            ${F_OPTIONS} ${corpus} ${F_SEEDS})
  math(EXPR limit "${MEROVIA_FUZZ_SECONDS} + 60")
  set_tests_properties(fuzz.${test_name} PROPERTIES LABELS "libfuzzer" TIMEOUT ${limit})
endfunction()

# merovia_add_benchmark(NAME <name> COMMAND <program or target> [args ...])
# A benchmark, run by hand with scripts/bench (never by ctest).  Its program
# prints one line: its figure, beside its reference measured in the same run
# where it has one.  The commands of a tree are listed in
# <build tree>/benchmarks.txt, one "name<TAB>command" a line.
function(merovia_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "COMMAND" ${ARGN})
  list(GET B_COMMAND 0 program)
  list(REMOVE_AT B_COMMAND 0)
  if(TARGET ${program})
    set(program "$<TARGET_FILE:${program}>")
  endif()
  list(JOIN B_COMMAND " " args)
  set_property(GLOBAL APPEND_STRING PROPERTY MEROVIA_BENCHMARK_LINES "${B_NAME}\t${program} ${args}\n")
endfunction()

# Writes the tree's benchmarks.txt; called once, after every component.
function(merovia_write_benchmarks)
  get_property(lines GLOBAL PROPERTY MEROVIA_BENCHMARK_LINES)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/benchmarks.txt CONTENT "${lines}")
endfunction()
