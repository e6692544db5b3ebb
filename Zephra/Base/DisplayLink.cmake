# Frame callbacks for modules: the display link each bridge owns and the frame-update observer
# interface.
zephra_library(zephra_display_link
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZPRDisplayLink.cpp
  LIBS zephra_modules zephra_platform_displaylink)

zephra_test(zephra_display_link_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZPRDisplayLinkTests.cpp
  LIBS zephra_display_link)
