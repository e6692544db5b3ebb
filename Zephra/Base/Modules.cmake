# Native modules: module classes and records, exported methods and their invocation, value
# conversions, event emitters and the module-facing service objects.
set(ZEPHRA_MODULES_SOURCES
    ZPRBridgeModule.cpp
    ZPRColor.cpp
    ZPRConvert.cpp
    ZPRConvertColor.cpp
    ZPRConvertEnums.cpp
    ZPRConvertTransform.cpp
    ZPRConvertURL.cpp
    ZPRConverter.cpp
    ZPRCxxConvert.cpp
    ZPRErrorObjects.cpp
    ZPRMethodCall.cpp
    ZPRModuleClass.cpp
    ZPRModuleData.cpp
    ZPRModuleMethod.cpp
    ZPRModuleServices.cpp
    ZPREventEmitter.cpp
    ZPRScriptThreadQueue.cpp
)
set(ZEPHRA_MODULES_TEST_SOURCES
    ZPRConvertTests.cpp
    ZPRMethodSignatureTests.cpp
    ZPRModuleMethodTests.cpp
    ZPRModuleDataTests.cpp
    ZPREventEmitterTests.cpp
)
# Paths relative to this file, whichever CMakeLists.txt includes it.
list(TRANSFORM ZEPHRA_MODULES_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM ZEPHRA_MODULES_TEST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

zephra_library(zephra_modules
  SOURCES ${ZEPHRA_MODULES_SOURCES}
  LIBS zephra_base zephra_dynamic zephra_platform)

zephra_test(zephra_modules_tests
  SOURCES ${ZEPHRA_MODULES_TEST_SOURCES}
  LIBS zephra_modules)
