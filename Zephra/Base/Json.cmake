# JSON text for values the engine keeps as text (ZPRJSONStringify).
zephra_library(zephra_json_stringify
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZPRJSONStringify.cpp
  LIBS zephra_modules zephra_base zephra_dynamic)

zephra_test(zephra_json_stringify_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZPRJSONStringifyTests.cpp
  LIBS zephra_json_stringify zephra_modules)
