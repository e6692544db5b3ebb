# The bridge core's call protocol: Instance, the two bridges between native code and the script,
# the executor interface and the call-queue parser.

find_package(glog 0.6 REQUIRED)
zephra_library(zephra_core
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MethodCall.cpp
    ${CMAKE_CURRENT_LIST_DIR}/JsToNativeBridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeToJsBridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Instance.cpp
  LIBS zephra_cxxzephra zephra_bundle_loading zephra_jsi zephra_dynamic zephra_platform_dispatch glog::glog Threads::Threads)

zephra_test(zephra_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MethodCallTests.cpp
  LIBS zephra_core)
