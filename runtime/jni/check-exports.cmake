# The names under which a Windows runtime finds the tuner's module: the
# stand-in host's runtimeMain, and JNI_OnLoad for a real runtime, plain on
# either bitness (a 32-bit runtime looks for _JNI_OnLoad@8 or JNI_OnLoad,
# never for MinGW's JNI_OnLoad@8). Given the adapter's objects, also proves
# that the function is __stdcall there (x86: _JNI_OnLoad@8), as a 32-bit
# runtime calls it, and not merely exported under a stripped name.
# Usage: cmake -DOBJDUMP=... -DARCH=x86|x64 -DMODULE=Lumaset.dll
#              [-DNM=... -DOBJECTS=jni_runtime.obj] -P check-exports.cmake
# or, for the module that an archive delivers, -DARCHIVE=lumaset.jar
# -DENTRY=com/corvane/lumaset/Lumaset-x86.dll in place of MODULE.
cmake_minimum_required(VERSION 3.25)

if(ARCHIVE)
  string(RANDOM LENGTH 8 tag)
  set(MODULE "${CMAKE_CURRENT_BINARY_DIR}/check-exports-${tag}.dll")
  execute_process(COMMAND unzip -p ${ARCHIVE} ${ENTRY} OUTPUT_FILE ${MODULE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${MODULE})
    message(FATAL_ERROR "${ARCHIVE}: no entry ${ENTRY}")
  endif()
endif()

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(ARCHIVE)
  file(REMOVE ${MODULE})
  set(MODULE "${ARCHIVE}:${ENTRY}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MODULE}: objdump -p failed")
endif()
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "${MODULE}: no export table")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(names)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\t\\[ *[0-9]+\\] " "" name "${row}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(NOT names STREQUAL "JNI_OnLoad;runtimeMain")
  message(FATAL_ERROR "${MODULE} (${ARCH}) exports \"${names}\", not exactly JNI_OnLoad and runtimeMain")
endif()

if(OBJECTS)
  execute_process(COMMAND ${NM} ${OBJECTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJECTS}: nm failed")
  endif()
  if(ARCH STREQUAL "x86")
    # The native method run(JNIEnv *, jclass, jobjectArray) takes 12 bytes.
    set(wanted " T _JNI_OnLoad@8\n" "[tT] [^\n]*3run[^\n]*@12\n")
  else()
    set(wanted " T JNI_OnLoad\n")
  endif()
  foreach(pattern IN LISTS wanted)
    if(NOT symbols MATCHES "${pattern}")
      message(FATAL_ERROR "${OBJECTS}: no symbol matching \"${pattern}\" (nm):\n${symbols}")
    endif()
  endforeach()
endif()
list(JOIN names " " shown)
message(STATUS "${MODULE} (${ARCH}) exports: ${shown}")
