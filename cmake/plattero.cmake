# Shared settings for every target of the project.

if(PLATTERO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build: every library is instrumented for libFuzzer's coverage and
# runs under AddressSanitizer and UndefinedBehaviorSanitizer; only the fuzz
# targets link libFuzzer itself.
if(PLATTERO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PLATTERO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings on and clean for every target of ours.
# (clang, used by the fuzz build, spells the local shadowing warning its own
# way; code page 437 texts end a hex escape by splitting the literal, which
# clang would take for a missing comma in an array.)
function(plattero_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow-uncaptured-local
                                             -Wno-string-concatenation)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local)
  endif()
endfunction()

# A library of one layer: plattero_library(name SOURCES ... DEPS ...)
function(plattero_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  plattero_warnings(${name})
endfunction()

# A test executable registered with CTest: plattero_test(name SOURCES ... DEPS ...)
function(plattero_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PLATTERO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    PLATTERO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  plattero_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
