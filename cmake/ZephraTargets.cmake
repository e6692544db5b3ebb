# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own code; third-party headers come in as system includes.
function(zephra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# zephra_library(NAME SOURCES ... [LIBS ...] [PRIVATE_LIBS ...]): a static library of our own code.
# Includes are written from the top of the tree ("platform/dispatch/SerialQueue.h"). LIBS reach the
# library's users too; PRIVATE_LIBS are linked but their headers stay out of the users' include path.
function(zephra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  zephra_warnings(${name})
endfunction()

# zephra_executable(NAME SOURCES ... [LIBS ...]): a program in <build>/bin.
function(zephra_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  zephra_warnings(${name})
endfunction()

# zephra_test(NAME SOURCES ... [LIBS ...]): a GoogleTest program whose tests CTest discovers.
function(zephra_test name)
  if(NOT ZEPHRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  zephra_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# zephra_benchmark(NAME SOURCES ... [LIBS ...]): a Google Benchmark program, never run by CTest.
function(zephra_benchmark name)
  if(NOT ZEPHRA_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  zephra_executable(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} benchmark::benchmark)
endfunction()
