# lumaset_other_architecture(): the build of the other Windows architecture's
# modules and runtime host, from the same sources with the other toolchain
# (only the targets javaw, deploy_config and lumaset_module, no tests), in
# ${CMAKE_BINARY_DIR}/other-arch. The payload and the deployment library carry
# the native module of each class for both architectures, as a real runtime
# runs the same archive at either bitness; the tests also meet a runtime host
# of the other bitness. Sets in the caller's scope:
#   LUMASET_ARCH, LUMASET_OTHER_ARCH   x86 or x64: this build's and the other's
#   LUMASET_OTHER_TARGET               the target that builds the other files
#   LUMASET_OTHER_MODULE               the other's Lumaset.dll
#   LUMASET_OTHER_CONFIG               the other's Config.dll (deployment library)
#   LUMASET_OTHER_JAVAW                the other's javaw.exe
#   LUMASET_OTHER_CLI                  the other's lumaset-cli.exe, built by
#                                      the target lumaset_other_arch-cli
# The nested build itself (LUMASET_OTHER_ARCH_BUILD) gets none of them.
include(ExternalProject)

function(lumaset_other_architecture)
  if(NOT WIN32 OR LUMASET_OTHER_ARCH_BUILD)
    return()
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch x64)
    set(other_arch x86)
    set(toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686.cmake)
  else()
    set(arch x86)
    set(other_arch x64)
    set(toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/other-arch)
  set(module ${dir}/tuner/Lumaset.dll)
  set(config ${dir}/runtime/Config.dll)
  set(javaw ${dir}/runtime-home/bin/javaw.exe)
  if(NOT TARGET lumaset_other_arch)
    # Incremental; BUILD_ALWAYS lets the nested build see source changes.
    ExternalProject_Add(lumaset_other_arch
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${dir}
      CMAKE_GENERATOR Ninja
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                 -DLUMASET_OTHER_ARCH_BUILD=ON
      # The same maker's fields in its version resources (cmake/LumasetVersion.cmake).
      CMAKE_CACHE_ARGS "-DLUMASET_COMPANY_NAME:STRING=${LUMASET_COMPANY_NAME}"
                       "-DLUMASET_COPYRIGHT:STRING=${LUMASET_RC_COPYRIGHT_TEXT}"
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${dir} --target lumaset_module deploy_config javaw
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${module} ${config} ${javaw})
    # The other architecture's lumaset-cli, for the release only (release/):
    # a step of its own after the build, run when a target asks for it.
    ExternalProject_Add_Step(lumaset_other_arch cli
      COMMAND ${CMAKE_COMMAND} --build ${dir} --target lumaset-cli
      DEPENDEES build
      ALWAYS TRUE
      EXCLUDE_FROM_MAIN TRUE
      BYPRODUCTS ${dir}/tools/lumaset-cli/lumaset-cli.exe)
    ExternalProject_Add_StepTargets(lumaset_other_arch cli)
  endif()
  set(LUMASET_ARCH ${arch} PARENT_SCOPE)
  set(LUMASET_OTHER_ARCH ${other_arch} PARENT_SCOPE)
  set(LUMASET_OTHER_TARGET lumaset_other_arch PARENT_SCOPE)
  set(LUMASET_OTHER_MODULE ${module} PARENT_SCOPE)
  set(LUMASET_OTHER_CONFIG ${config} PARENT_SCOPE)
  set(LUMASET_OTHER_JAVAW ${javaw} PARENT_SCOPE)
  set(LUMASET_OTHER_CLI ${dir}/tools/lumaset-cli/lumaset-cli.exe PARENT_SCOPE)
endfunction()
