# The one version of every program: PROJECT_VERSION of the top CMakeLists.txt.
#   lumaset_version   interface library giving lumaset_version.h, whose
#                     LUMASET_VERSION is the version text ("0.1.0")
#   lumaset_version_resource(TARGET DESCRIPTION TEXT FILE_NAME NAME)
#                     Windows: a VERSIONINFO resource in TARGET: file and
#                     product version, product name, FileDescription TEXT,
#                     OriginalFilename NAME and InternalName NAME without its
#                     extension. Elsewhere nothing.
include_guard(GLOBAL)

set(LUMASET_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumaset_version.h.in ${LUMASET_VERSION_DIR}/lumaset_version.h @ONLY)
add_library(lumaset_version INTERFACE)
target_include_directories(lumaset_version INTERFACE ${LUMASET_VERSION_DIR})

function(lumaset_version_resource target)
  cmake_parse_arguments(V "" "DESCRIPTION;FILE_NAME" "" ${ARGN})
  if(NOT V_DESCRIPTION OR NOT V_FILE_NAME)
    message(FATAL_ERROR "lumaset_version_resource(${target}): DESCRIPTION and FILE_NAME are required")
  endif()
  if(NOT WIN32)
    return()
  endif()
  # The four numbers of the binary version: major, minor, patch, tweak.
  set(numbers)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," LUMASET_RC_NUMBERS)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(LUMASET_RC_FILE_TYPE VFT_DLL)
  else()
    set(LUMASET_RC_FILE_TYPE VFT_APP)
  endif()
  set(LUMASET_RC_DESCRIPTION "${V_DESCRIPTION}")
  set(LUMASET_RC_FILE_NAME "${V_FILE_NAME}")
  get_filename_component(LUMASET_RC_INTERNAL_NAME "${V_FILE_NAME}" NAME_WLE)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
