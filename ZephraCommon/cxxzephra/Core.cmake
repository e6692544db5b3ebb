# The bridge core's call protocol: the call-queue parser (the instance and the bridges between
# native code and the script follow).

zephra_library(zephra_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MethodCall.cpp
  LIBS zephra_dynamic)

zephra_test(zephra_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MethodCallTests.cpp
  LIBS zephra_core)
