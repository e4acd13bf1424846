# The one version of every program: PROJECT_VERSION of the top CMakeLists.txt.
#   lumaset_version   interface library giving lumaset_version.h, whose
#                     LUMASET_VERSION is the version text ("0.1.0")
#   lumaset_version_resource(TARGET DESCRIPTION TEXT FILE_NAME NAME)
#                     Windows: a VERSIONINFO resource in TARGET: file and
#                     product version, product name, CompanyName and
#                     LegalCopyright (below), FileDescription TEXT,
#                     OriginalFilename NAME and InternalName NAME without its
#                     extension. Elsewhere nothing.
# The maker's fields of every version resource, which inventory tools and
# the Details tab show, are set here and only here (configure time):
#   LUMASET_COMPANY_NAME  default: the project's name
#   LUMASET_COPYRIGHT     default: "Copyright (C) YEAR <company>", YEAR that of
#                         the commit's time (or SOURCE_DATE_EPOCH), never the
#                         build's, so that every build of a commit is the same
include_guard(GLOBAL)

set(LUMASET_COMPANY_NAME "${PROJECT_NAME}" CACHE STRING "CompanyName of every version resource")
set(LUMASET_COPYRIGHT "" CACHE STRING "LegalCopyright of every version resource (empty: Copyright (C) YEAR of the commit, LUMASET_COMPANY_NAME)")

# lumaset_copyright(VAR): LUMASET_COPYRIGHT, or the default line with the year
# of the commit's time.
function(lumaset_copyright var)
  if(NOT LUMASET_COPYRIGHT STREQUAL "")
    set(${var} "${LUMASET_COPYRIGHT}" PARENT_SCOPE)
    return()
  endif()
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch RESULT_VARIABLE result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "No commit time for the copyright year: build from a git clone, "
                          "set SOURCE_DATE_EPOCH, or give -DLUMASET_COPYRIGHT=TEXT")
    endif()
  endif()
  # string(TIMESTAMP) takes its time from SOURCE_DATE_EPOCH when that is set.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP year "%Y" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${var} "Copyright (C) ${year} ${LUMASET_COMPANY_NAME}" PARENT_SCOPE)
endfunction()
if(WIN32)
  lumaset_copyright(LUMASET_RC_COPYRIGHT_TEXT)
endif()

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
  # A resource script's string doubles its quotes.
  string(REPLACE "\"" "\"\"" LUMASET_RC_COMPANY "${LUMASET_COMPANY_NAME}")
  string(REPLACE "\"" "\"\"" LUMASET_RC_COPYRIGHT "${LUMASET_RC_COPYRIGHT_TEXT}")
  set(LUMASET_RC_FILE_NAME "${V_FILE_NAME}")
  get_filename_component(LUMASET_RC_INTERNAL_NAME "${V_FILE_NAME}" NAME_WLE)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
