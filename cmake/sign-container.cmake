# Signs FILE in place with osslsigncode: Authenticode, SHA-256, and with
# TIMESTAMP_URL an RFC 3161 timestamp from that server, which keeps the
# signature valid after the signing certificate has expired. Used for the
# containers, the modules before they are packed, and the release's tools.
# The step ends after TIMEOUT seconds (default 120), so that a server that
# takes the connection and never answers cannot hang the build. A failure
# says so in one line and removes FILE and any partial output, so that no
# unsigned or half-written file passes for a signed one.
# Usage: cmake -DOSSLSIGNCODE=osslsigncode -DFILE=container.exe
#              (-DCERT=cert.pem -DKEY=key.pem | -DPKCS12=signer.p12) [-DPASSWORD_FILE=file]
#              [-DTIMESTAMP_URL=http://...] [-DTIMEOUT=seconds] -P sign-container.cmake
cmake_minimum_required(VERSION 3.25)

# fail(TEXT): removes what this step would leave and ends with TEXT on one
# line. The message is raised here, at the top, so that CMake adds no call
# stack; the leading blank keeps CMake from wrapping it.
macro(fail text)
  file(REMOVE "${FILE}" "${FILE}.signing")
  set(error "${FILE}: ${text}")
endmacro()

set(error)
set(timestamp)
if(TIMESTAMP_URL)
  set(timestamp -ts "${TIMESTAMP_URL}")
endif()
if(NOT TIMEOUT)
  set(TIMEOUT 120)
endif()
if(PKCS12)
  set(credentials -pkcs12 "${PKCS12}")
elseif(CERT AND KEY)
  set(credentials -certs "${CERT}" -key "${KEY}")
else()
  fail("neither a certificate and key nor a PKCS#12 file to sign with")
endif()
if(PASSWORD_FILE)
  list(APPEND credentials -readpass "${PASSWORD_FILE}")
endif()
if(NOT TIMEOUT MATCHES "^[1-9][0-9]*$")
  fail("the signing time limit '${TIMEOUT}' is no number of seconds")
endif()

if(NOT error)
  # osslsigncode writes a new file and never overwrites one.
  file(REMOVE "${FILE}.signing")
  execute_process(COMMAND "${OSSLSIGNCODE}" sign ${credentials} -h sha256 -n Lumaset ${timestamp}
                          -in "${FILE}" -out "${FILE}.signing"
                  TIMEOUT ${TIMEOUT}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    file(RENAME "${FILE}.signing" "${FILE}")
  elseif(result MATCHES "timeout")
    # Killed at the time limit, with part of the output already written.
    if(TIMESTAMP_URL)
      fail("no answer from the time-stamping server ${TIMESTAMP_URL} within ${TIMEOUT} s; nothing is signed")
    else()
      fail("signing did not end within ${TIMEOUT} s; nothing is signed")
    endif()
  elseif(NOT result MATCHES "^[0-9]+$")
    fail("cannot run ${OSSLSIGNCODE}: ${result}")
  elseif(TIMESTAMP_URL AND output MATCHES "[Tt]imestamping failed")
    # The signer's own diagnosis comes with pages of OpenSSL's error queue:
    # the HTTP status, or the failure it names, says what went wrong.
    set(why "no answer")
    if(output MATCHES "code=([0-9]+), reason=([^\n:]*)")
      set(why "HTTP ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    elseif(output MATCHES "HTTP status ([0-9]+)")
      # Debian's osslsigncode 2.5 gives the status without its reason phrase.
      set(why "HTTP ${CMAKE_MATCH_1}")
    elseif(output MATCHES "HTTP failure: ([^\n]*)")
      set(why "${CMAKE_MATCH_1}")
    endif()
    fail("no timestamp from the time-stamping server ${TIMESTAMP_URL} (${why}); nothing is signed")
  else()
    string(REGEX MATCHALL "[^\n]+" lines "${output}")
    list(FILTER lines EXCLUDE REGEX "^[0-9A-F]+:error:|^Failed$|^Connecting to ")
    list(JOIN lines "; " why)
    fail("signing failed: ${why}")
  endif()
endif()
if(error)
  message(FATAL_ERROR " ${error}")
endif()
