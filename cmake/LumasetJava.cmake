# Debian's OpenJDK 17 and ecj (scripts/setup installs both): the real main
# class of the payload archive and the tests that run it on a real runtime.
#   LUMASET_ECJ, LUMASET_JAVA, LUMASET_JAVAP, LUMASET_JLINK   the programs
#   LUMASET_JNI_INCLUDE                                       the folder of jni.h
# lumaset_compile_java(OUTPUT CLASS_FILE SOURCE JAVA_FILE DESTINATION DIR)
#   compiles JAVA_FILE into DIR for a 1.6 runtime (class-file version 50);
#   CLASS_FILE is the class it gives, inside DIR.
# lumaset_jni_module(TARGET ARCH)
#   links the JNI adapter (runtime/jni) into the Windows module TARGET.
include_guard(GLOBAL)

set(LUMASET_JDK /usr/lib/jvm/java-17-openjdk-amd64 CACHE PATH "Debian's OpenJDK 17")
find_program(LUMASET_ECJ ecj REQUIRED)
foreach(tool java javap jlink)
  string(TOUPPER ${tool} name)
  find_program(LUMASET_${name} ${tool} HINTS ${LUMASET_JDK}/bin NO_DEFAULT_PATH)
  find_program(LUMASET_${name} ${tool} REQUIRED)
endforeach()
# Outside any cross toolchain's root: jni.h is the same on every platform;
# Windows builds bring their own jni_md.h (runtime/jni/win32).
find_path(LUMASET_JNI_INCLUDE jni.h HINTS ${LUMASET_JDK}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT LUMASET_JNI_INCLUDE)
  message(FATAL_ERROR "No jni.h in ${LUMASET_JDK}/include (scripts/setup installs openjdk-17-jdk-headless)")
endif()

function(lumaset_compile_java)
  cmake_parse_arguments(J "" "OUTPUT;SOURCE;DESTINATION" "" ${ARGN})
  # -proc:none: no annotation processing; ecj's -source 1.6 does not stop a
  # call that 1.6 lacks, which the tests look for in the class file.
  add_custom_command(OUTPUT ${J_OUTPUT}
    COMMAND ${LUMASET_ECJ} -source 1.6 -target 1.6 -proc:none -nowarn -encoding UTF-8 -d ${J_DESTINATION} ${J_SOURCE}
    DEPENDS ${J_SOURCE}
    COMMENT "Compiling ${J_SOURCE} for a 1.6 runtime"
    VERBATIM)
endfunction()

# lumaset_jni_module(TARGET ARCH): links the adapter into the Windows module
# TARGET and exports JNI_OnLoad undecorated (a definition file: on x86 the
# function is JNI_OnLoad@8); after each link, check-exports.cmake proves
# that the object's symbol is __stdcall and the export is the plain name.
function(lumaset_jni_module target arch)
  target_link_libraries(${target} PRIVATE runtime_jni)
  if(arch STREQUAL "x86")
    set(export "JNI_OnLoad = JNI_OnLoad@8")
  else()
    set(export "JNI_OnLoad")
  endif()
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(CONFIGURE OUTPUT ${def} CONTENT "EXPORTS\n    ${export}\n")
  target_sources(${target} PRIVATE ${def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DNM=${CMAKE_NM} -DARCH=${arch}
            -DMODULE=$<TARGET_FILE:${target}> "-DOBJECTS=$<TARGET_OBJECTS:runtime_jni>"
            -P ${PROJECT_SOURCE_DIR}/runtime/jni/check-exports.cmake
    VERBATIM)
endfunction()
