# Signs FILE in place with osslsigncode: Authenticode, SHA-256, no timestamp
# (a timestamp needs a server on the network). A failure removes FILE, so that
# no unsigned container passes for a signed one.
# Usage: cmake -DOSSLSIGNCODE=osslsigncode -DFILE=container.exe
#              (-DCERT=cert.pem -DKEY=key.pem | -DPKCS12=signer.p12) [-DPASSWORD_FILE=file]
#              -P sign-container.cmake
cmake_minimum_required(VERSION 3.25)

function(fail text)
  file(REMOVE "${FILE}" "${FILE}.signing")
  message(FATAL_ERROR "${FILE}: ${text}")
endfunction()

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

# osslsigncode writes a new file and never overwrites one.
file(REMOVE "${FILE}.signing")
execute_process(COMMAND "${OSSLSIGNCODE}" sign ${credentials} -h sha256 -n Lumaset
                        -in "${FILE}" -out "${FILE}.signing"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("signing failed: ${output}")
endif()
file(RENAME "${FILE}.signing" "${FILE}")
