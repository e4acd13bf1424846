# The delivered product of a Windows build, in the build tree's top folder:
#   Lumaset.dll              the module of the main class (the tuner)
#   lumaset.jar              the payload archive: manifest, the main class
#                            for a real runtime, the module for each
#                            architecture, lock.gif (the same archive from
#                            either Windows build)
#   lumaset.exe              launcher + silent signature + archive (as delivered)
#   lumaset-interactive.exe  launcher_interactive + interactive signature + archive
# Both containers are signed after packing, and both modules before it, when
# the configure names a certificate (cmake/LumasetSigning.cmake).
if(NOT WIN32)
  return()
endif()

include(${PROJECT_SOURCE_DIR}/runtime/cmake/LumasetArchive.cmake)
include(${PROJECT_SOURCE_DIR}/runtime/cmake/OtherArchitecture.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/LumasetSigning.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/LumasetJava.cmake)

add_library(lumaset_module SHARED ${CMAKE_CURRENT_LIST_DIR}/entry.cpp)
target_link_libraries(lumaset_module PRIVATE tuner_app)
# The runtime loads the module of com.corvane.lumaset.Lumaset as Lumaset.dll.
# In the build tree's tuner/ folder, where the other architecture's build and
# the release's tests find it.
set_target_properties(lumaset_module PROPERTIES PREFIX "" OUTPUT_NAME Lumaset
                                                RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tuner)
# Stripped, and with no link time (top CMakeLists.txt): each build links the
# same bytes, so both Windows builds pack the same archive.
target_link_options(lumaset_module PRIVATE -s)
# Its own manifest, activated around its windows (ui::ModuleContext).
lumaset_manifest(lumaset_module MODULE)
lumaset_window_icon(lumaset_module)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(module_arch x64)
else()
  set(module_arch x86)
endif()
set(module_name Lumaset-${module_arch}.dll)
# Named as the payload carries it.
lumaset_version_resource(lumaset_module DESCRIPTION "Lumaset application module" FILE_NAME ${module_name})
# The module's second host, a real runtime, reaches it through JNI.
lumaset_jni_module(lumaset_module ${module_arch})

# The other architecture's build only gives its module.
if(LUMASET_OTHER_ARCH_BUILD)
  return()
endif()

# The module for each architecture under its own entry (runtime_api.h), the
# 64-bit one first in either build, so that both builds pack the same archive.
# When the build signs, both are signed before packing, the other
# architecture's too, so that the archive carries signed modules.
lumaset_other_architecture()
lumaset_signed_copy(other_module Lumaset-${LUMASET_OTHER_ARCH}.dll ${LUMASET_OTHER_MODULE} DEPENDS ${LUMASET_OTHER_TARGET})
lumaset_signed_copy(own_module Lumaset-${LUMASET_ARCH}.dll lumaset_module)
set(module_x64 com.corvane.lumaset.Lumaset-x64=${other_module})
set(module_x86 com.corvane.lumaset.Lumaset-x86=${other_module})
set(module_${LUMASET_ARCH} com.corvane.lumaset.Lumaset-${LUMASET_ARCH}=${own_module})

set(LUMASET_PAYLOAD ${CMAKE_BINARY_DIR}/lumaset.jar)
lumaset_add_archive(lumaset_payload OUTPUT ${LUMASET_PAYLOAD}
  MAIN_CLASS com.corvane.lumaset.Lumaset
  CLASS_PATH deploy.jar
  CLASSES ${module_x64} ${module_x86}
  RESOURCES com/corvane/lumaset/lock.gif=${PROJECT_SOURCE_DIR}/tuner/ui/lock.gif
            # The real main class, which a real runtime starts (java/).
            com/corvane/lumaset/Lumaset.class=${main_class}
  DEPENDS ${LUMASET_OTHER_TARGET} lumaset_main_class)

# lumaset-pack runs on the build machine, so a cross build cannot use its own
# targets: it builds the host's lumaset-pack, and only that, from the same
# sources with the host compiler (no toolchain file, no tests). The nested
# build is incremental; BUILD_ALWAYS lets it see source changes.
set(host_tools ${CMAKE_BINARY_DIR}/host-tools)
set(LUMASET_HOST_PACK ${host_tools}/tools/lumaset-pack)
ExternalProject_Add(host_lumaset_pack
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_tools}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_tools} --target lumaset-pack
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${LUMASET_HOST_PACK}
  STEP_TARGETS build)

set(delivered)
foreach(mode silent interactive)
  if(mode STREQUAL "silent")
    set(out ${CMAKE_BINARY_DIR}/lumaset.exe)
    set(image launcher)
  else()
    set(out ${CMAKE_BINARY_DIR}/lumaset-interactive.exe)
    set(image launcher_interactive)
  endif()
  lumaset_sign_commands(sign ${out})
  add_custom_command(OUTPUT ${out}
    COMMAND ${LUMASET_HOST_PACK} container --launcher $<TARGET_FILE:${image}> --${mode}
            --archive ${LUMASET_PAYLOAD} -o ${out}
    ${sign}
    DEPENDS ${LUMASET_HOST_PACK} host_lumaset_pack ${image} lumaset_payload ${LUMASET_PAYLOAD} ${LUMASET_SIGN_INPUTS}
    COMMENT "Packing ${out}"
    VERBATIM)
  list(APPEND delivered ${out})
endforeach()
add_custom_target(lumaset_delivered ALL DEPENDS ${delivered})

