# Signing the delivered containers (Authenticode, with osslsigncode), after
# packing, so that the signature covers the appended archive, and the modules
# before they are packed (lumaset_signed_copy). Configure with
#   -DLUMASET_SIGN_CERT=cert.pem -DLUMASET_SIGN_KEY=key.pem   or
#   -DLUMASET_SIGN_PKCS12=signer.p12
# and optionally -DLUMASET_SIGN_PASSWORD_FILE=file (the key's password on its
# first line), -DLUMASET_SIGN_TIMESTAMP_URL=URL (an RFC 3161 server whose
# timestamp every signature then carries) and -DLUMASET_SIGN_TIMEOUT=SECONDS
# (the time limit of each signing step, 120 by default). Without them nothing
# is signed.

set(LUMASET_SIGN_CERT "" CACHE FILEPATH "Signing certificate (PEM or DER), with LUMASET_SIGN_KEY")
set(LUMASET_SIGN_KEY "" CACHE FILEPATH "Private key of LUMASET_SIGN_CERT (PEM or DER)")
set(LUMASET_SIGN_PKCS12 "" CACHE FILEPATH "Signing certificate and key as one PKCS#12 file")
set(LUMASET_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the key's or the PKCS#12 file's password")
set(LUMASET_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamping server whose timestamp every signature carries")
set(LUMASET_SIGN_TIMEOUT 120 CACHE STRING "Seconds one signing step may take, the timestamp included")

set(LUMASET_SIGN_INPUTS)
set(LUMASET_SIGN_ARGS)
if(LUMASET_SIGN_PKCS12 AND (LUMASET_SIGN_CERT OR LUMASET_SIGN_KEY))
  message(FATAL_ERROR "Give either LUMASET_SIGN_PKCS12 or LUMASET_SIGN_CERT with LUMASET_SIGN_KEY, not both")
elseif(LUMASET_SIGN_PKCS12)
  set(LUMASET_SIGN_INPUTS ${LUMASET_SIGN_PKCS12})
  set(LUMASET_SIGN_ARGS -DPKCS12=${LUMASET_SIGN_PKCS12})
elseif(LUMASET_SIGN_CERT AND LUMASET_SIGN_KEY)
  set(LUMASET_SIGN_INPUTS ${LUMASET_SIGN_CERT} ${LUMASET_SIGN_KEY})
  set(LUMASET_SIGN_ARGS -DCERT=${LUMASET_SIGN_CERT} -DKEY=${LUMASET_SIGN_KEY})
elseif(LUMASET_SIGN_CERT OR LUMASET_SIGN_KEY)
  message(FATAL_ERROR "LUMASET_SIGN_CERT and LUMASET_SIGN_KEY go together")
elseif(LUMASET_SIGN_PASSWORD_FILE)
  message(FATAL_ERROR "LUMASET_SIGN_PASSWORD_FILE needs LUMASET_SIGN_PKCS12 or LUMASET_SIGN_CERT and LUMASET_SIGN_KEY")
elseif(LUMASET_SIGN_TIMESTAMP_URL)
  message(FATAL_ERROR "LUMASET_SIGN_TIMESTAMP_URL needs LUMASET_SIGN_PKCS12 or LUMASET_SIGN_CERT and LUMASET_SIGN_KEY")
endif()
if(LUMASET_SIGN_INPUTS AND LUMASET_SIGN_PASSWORD_FILE)
  list(APPEND LUMASET_SIGN_INPUTS ${LUMASET_SIGN_PASSWORD_FILE})
  list(APPEND LUMASET_SIGN_ARGS -DPASSWORD_FILE=${LUMASET_SIGN_PASSWORD_FILE})
endif()
if(LUMASET_SIGN_INPUTS)
  if(NOT LUMASET_SIGN_TIMEOUT MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "LUMASET_SIGN_TIMEOUT is a number of seconds, not '${LUMASET_SIGN_TIMEOUT}'")
  endif()
  list(APPEND LUMASET_SIGN_ARGS -DTIMEOUT=${LUMASET_SIGN_TIMEOUT})
  if(LUMASET_SIGN_TIMESTAMP_URL)
    list(APPEND LUMASET_SIGN_ARGS -DTIMESTAMP_URL=${LUMASET_SIGN_TIMESTAMP_URL})
  endif()
endif()
foreach(input IN LISTS LUMASET_SIGN_INPUTS)
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "Signing input not found: ${input}")
  endif()
endforeach()
if(LUMASET_SIGN_INPUTS)
  find_program(LUMASET_OSSLSIGNCODE osslsigncode REQUIRED)
endif()

# lumaset_sign_commands(VAR FILE): the add_custom_command arguments that sign
# FILE in place, or nothing when no certificate was configured.
function(lumaset_sign_commands var file)
  set(commands)
  if(LUMASET_SIGN_INPUTS)
    set(commands COMMAND ${CMAKE_COMMAND} -DOSSLSIGNCODE=${LUMASET_OSSLSIGNCODE} -DFILE=${file} ${LUMASET_SIGN_ARGS}
                         -P ${PROJECT_SOURCE_DIR}/cmake/sign-container.cmake)
  endif()
  set(${var} ${commands} PARENT_SCOPE)
endfunction()

# lumaset_signed_copy(VAR NAME FILE_OR_TARGET [DEPENDS ...]): for a file that
# is packed into an archive, and so must be signed before packing. When the
# build signs, a rule copies the file (or the target's file) to
# ${CMAKE_BINARY_DIR}/signed/NAME and signs the copy, and VAR is the copy;
# otherwise VAR is FILE_OR_TARGET itself.
function(lumaset_signed_copy var name file)
  cmake_parse_arguments(S "" "" "DEPENDS" ${ARGN})
  if(NOT LUMASET_SIGN_INPUTS)
    set(${var} ${file} PARENT_SCOPE)
    return()
  endif()
  set(depends ${file} ${S_DEPENDS} ${LUMASET_SIGN_INPUTS})
  if(TARGET ${file})
    set(file $<TARGET_FILE:${file}>)
  endif()
  set(out ${CMAKE_BINARY_DIR}/signed/${name})
  lumaset_sign_commands(sign ${out})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/signed
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${out}
    ${sign}
    DEPENDS ${depends}
    COMMENT "Signing ${name}"
    VERBATIM)
  set(${var} ${out} PARENT_SCOPE)
endfunction()
