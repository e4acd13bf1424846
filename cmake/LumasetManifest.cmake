# lumaset_manifest(TARGET APPLICATION|MODULE)
#   Windows: the manifest of cmake/manifest/ as a resource of TARGET.
#   APPLICATION  application.manifest as resource 1 (the process manifest
#                that the loader reads for an executable)
#   MODULE       module.manifest as resource 2, the one that the tuner's
#                windows activate themselves (ui::ModuleContext)
#   Elsewhere nothing.
# lumaset_window_icon(TARGET): see below.
include_guard(GLOBAL)

function(lumaset_manifest target kind)
  if(NOT WIN32)
    return()
  endif()
  if(kind STREQUAL "APPLICATION")
    set(id 1)
    set(file ${PROJECT_SOURCE_DIR}/cmake/manifest/application.manifest)
  elseif(kind STREQUAL "MODULE")
    set(id 2)
    set(file ${PROJECT_SOURCE_DIR}/cmake/manifest/module.manifest)
  else()
    message(FATAL_ERROR "lumaset_manifest(${target} ${kind}): APPLICATION or MODULE")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc)
  # 24 is RT_MANIFEST.
  file(CONFIGURE OUTPUT ${rc} CONTENT "${id} 24 \"${file}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${file})
endfunction()

# lumaset_window_icon(TARGET)
#   Windows: the launcher's icon (launcher/lumaset.ico) as icon 101 of
#   TARGET, the one that the tuner's window classes load from their module.
function(lumaset_window_icon target)
  if(NOT WIN32)
    return()
  endif()
  set(icon ${PROJECT_SOURCE_DIR}/launcher/lumaset.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-icon.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "101 ICON \"${icon}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${icon})
endfunction()
