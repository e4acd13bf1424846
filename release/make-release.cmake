# Writes OUT_DIR/lumaset-VERSION-windows.zip: the FILES under their names,
# README.txt (from README_IN, CR LF line ends) and SHA256SUMS over the others;
# and beside it lumaset-VERSION-windows.zip.sha256, its own checksum.
# The files named in SIGN are signed in the release's copy first (the
# containers come signed from the build), so the sums are those of the
# signed files. The same inputs give the same bytes: every entry carries the
# time of the commit, entries are sorted, and no owner or extra time fields
# are stored.
# Usage: cmake -DVERSION=0.1.0 -DSOURCE_DIR=... -DOUT_DIR=... -DREADME_IN=README.txt.in
#              -DFILES=NAME=PATH|... [-DSIGN=NAME|... -DOSSLSIGNCODE=... -DSIGN_SCRIPT=sign-container.cmake
#              (-DCERT=... -DKEY=... | -DPKCS12=...) [-DPASSWORD_FILE=...]
#              [-DTIMESTAMP_URL=... -DTIMEOUT=...]] -P make-release.cmake
# The time is SOURCE_DATE_EPOCH when set, else that of SOURCE_DIR's commit.
cmake_minimum_required(VERSION 3.25)

set(name lumaset-${VERSION}-windows)
set(zip "${OUT_DIR}/${name}.zip")
set(stage "${OUT_DIR}/${name}")

function(fail text)
  file(REMOVE_RECURSE "${stage}")
  file(REMOVE "${zip}" "${zip}.part" "${zip}.sha256")
  # The leading blank keeps CMake from wrapping the line.
  message(FATAL_ERROR " make-release: ${text}")
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch ERROR_VARIABLE error RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    fail("no commit time from git in ${SOURCE_DIR} (${error}); set SOURCE_DATE_EPOCH")
  endif()
endif()
# A zip entry's time starts in 1980.
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  fail("the release time '${epoch}' is no time after 1980 in seconds")
endif()

find_program(ZIP_PROGRAM zip)
if(NOT ZIP_PROGRAM)
  fail("no zip program (scripts/setup installs it)")
endif()

# Only this release's files: an older version's archive goes.
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${stage}")

set(names)
string(REPLACE "|" ";" files "${FILES}")
foreach(item IN LISTS files)
  string(REGEX MATCH "^([^=/]+)=(.+)$" ignored "${item}")
  if(NOT CMAKE_MATCH_1 OR NOT EXISTS "${CMAKE_MATCH_2}")
    fail("no file for '${item}'")
  endif()
  file(COPY_FILE "${CMAKE_MATCH_2}" "${stage}/${CMAKE_MATCH_1}")
  list(APPEND names ${CMAKE_MATCH_1})
endforeach()

string(REPLACE "|" ";" sign "${SIGN}")
set(credentials)
foreach(variable CERT KEY PKCS12 PASSWORD_FILE TIMESTAMP_URL TIMEOUT)
  if(${variable})
    list(APPEND credentials "-D${variable}=${${variable}}")
  endif()
endforeach()
foreach(file IN LISTS sign)
  if(NOT file IN_LIST names)
    fail("${file} is to be signed but is not in the release")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} "-DOSSLSIGNCODE=${OSSLSIGNCODE}" "-DFILE=${stage}/${file}" ${credentials}
                          -P "${SIGN_SCRIPT}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    # The signing step says what went wrong in its one indented line.
    if(output MATCHES "\n   ([^\n]+)")
      set(output "${CMAKE_MATCH_1}")
    endif()
    fail("signing ${file} failed: ${output}")
  endif()
endforeach()

# The read-me is read in Notepad: CR LF.
configure_file("${README_IN}" "${stage}/README.txt" @ONLY NEWLINE_STYLE CRLF)
list(APPEND names README.txt)

list(SORT names)
set(sums "")
foreach(file IN LISTS names)
  file(SHA256 "${stage}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${stage}/SHA256SUMS" "${sums}")
list(APPEND names SHA256SUMS)
list(SORT names)

# Same mode and time on every entry; zip keeps times in local time, so UTC.
list(TRANSFORM names PREPEND "${stage}/" OUTPUT_VARIABLE paths)
file(CHMOD ${paths} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND touch -d @${epoch} ${names} WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  fail("cannot set the files' time")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -q "${zip}.part" ${names}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("zip failed: ${output}")
endif()
file(RENAME "${zip}.part" "${zip}")
file(REMOVE_RECURSE "${stage}")
# The checksum of the download itself, beside it, as sha256sum writes it.
file(SHA256 "${zip}" sum)
file(WRITE "${zip}.sha256" "${sum}  ${name}.zip\n")
message(STATUS "Release: ${zip}")
