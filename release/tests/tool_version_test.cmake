# `--version` of each tool prints one line, its name and the project version,
# and exits 0; its --help names the option.
# cmake -DVERSION=0.1.0 -DTOOLS=NAME=PROGRAM|... [-DRUN=emulator] -P tool_version_test.cmake
string(REPLACE "|" ";" tools "${TOOLS}")
set(failures 0)
foreach(tool IN LISTS tools)
  string(REGEX MATCH "^([^=]+)=(.+)$" ignored "${tool}")
  set(name ${CMAKE_MATCH_1})
  set(program ${CMAKE_MATCH_2})
  execute_process(COMMAND ${RUN} ${program} --version OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT "${rc}|${out}|${err}" STREQUAL "0|${name} ${VERSION}\n|")
    message(SEND_ERROR "${name} --version: exit [${rc}], output [${out}], errors [${err}]; expected [${name} ${VERSION}]")
  endif()
  execute_process(COMMAND ${RUN} ${program} --help OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${name} --version")
    message(SEND_ERROR "${name} --help does not name --version: exit [${rc}], output [${out}]")
  endif()
endforeach()
