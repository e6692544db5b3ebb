# Fails when a source file includes from a layer above its own.
#   cmake -DROOT=<tree> -P CheckLayering.cmake
#
# The layers, from the bottom; a folder may include from the folders its rule lists:
#   dynamic        nothing of ours
#   layout         nothing of ours
#   platform       dynamic
#   ZephraCommon   platform, dynamic, layout
#   Zephra, storage, Libraries   the engine's level: each other and everything below
#   host, app, tools, tests, bench, js   anything
# Inside Zephra/Base the rooms are ordered too: a room includes only from itself and the rooms
# before it (Logging, Conversions, NativeModules, Loader, DisplayLink, Bridge), and nothing from
# the engine's other folders.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P CheckLayering.cmake")
endif()

set(allowed_dynamic dynamic)
set(allowed_layout layout)
set(allowed_platform platform dynamic)
set(allowed_ZephraCommon ZephraCommon platform dynamic layout)
set(engine_level Zephra storage Libraries ZephraCommon platform dynamic layout)
set(allowed_Zephra ${engine_level})
set(allowed_storage ${engine_level})
set(allowed_Libraries ${engine_level})
set(base_rooms Logging Conversions NativeModules Loader DisplayLink Bridge)

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.cpp ${ROOT}/*.cc)
set(violations "")
set(checked 0)
foreach(source IN LISTS sources)
  if(source MATCHES "^(build|node_modules|\\.git)/" OR source MATCHES "/build[^/]*/")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT DEFINED allowed_${layer})
    continue()
  endif()
  set(base_room "")
  if(source MATCHES "^Zephra/Base/([^/]+)/")
    list(FIND base_rooms "${CMAKE_MATCH_1}" base_room)
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    string(REGEX MATCH "^[^/]+" target_layer "${target}")
    # A bare name or a path that is not one of our folders is a file beside it or a library's.
    if(NOT target MATCHES "/" OR NOT EXISTS ${ROOT}/${target_layer})
      continue()
    endif()
    list(FIND allowed_${layer} "${target_layer}" found)
    if(found EQUAL -1)
      list(APPEND violations "${source} includes \"${target}\": ${layer} may not use ${target_layer}")
      continue()
    endif()
    if(NOT base_room STREQUAL "" AND target_layer STREQUAL "Zephra")
      if(NOT target MATCHES "^Zephra/Base/([^/]+)/")
        list(APPEND violations "${source} includes \"${target}\": Zephra/Base may not use the engine's other folders")
        continue()
      endif()
      list(FIND base_rooms "${CMAKE_MATCH_1}" target_room)
      if(target_room EQUAL -1 OR target_room GREATER base_room)
        list(APPEND violations "${source} includes \"${target}\": a room of Zephra/Base may use only the rooms before it (Logging, Conversions, NativeModules, Loader, DisplayLink, Bridge)")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH violations count)
if(count GREATER 0)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "${count} include(s) run the wrong way:\n  ${text}")
endif()
message(STATUS "layering: ${checked} files checked, every include runs downwards")
