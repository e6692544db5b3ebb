# The script loader: sources and loading from file URLs.
zephra_library(zephra_loader
  SOURCES
    ZPRSource.cpp
    ZPRJavaScriptLoader.cpp
  LIBS zephra_base zephra_bundle_loading)

zephra_test(zephra_loader_tests
  SOURCES ZPRJavaScriptLoaderTests.cpp
  LIBS zephra_loader)
