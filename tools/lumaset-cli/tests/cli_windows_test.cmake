# The lumaset-cli contract as a Windows build keeps it: LF-only output lines,
# CR LF in the rewritten file and in the + lines of a dry run's diff, exit
# codes 0 to 3, file names with any characters, and the Wine user's own
# LocalLow file as the default (the test holds the wine_deployment lock).
# cmake -DCLI=... -DRUN=<emulator> -DWORK=<scratch folder> -P cli_windows_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(ASCII 13 cr)

function(expect what expected actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    message(FATAL_ERROR "${what}: expected [${expected}], got [${actual}]")
  endif()
endfunction()

# Compared as hex: reading as text would drop the carriage returns.
function(expect_same_bytes what expected_file actual_file)
  file(READ ${expected_file} expected HEX)
  file(READ ${actual_file} actual HEX)
  expect("${what}" "${expected}" "${actual}")
endfunction()

# Runs lumaset-cli with ARGN: rc, out (standard output as text, also in
# ${WORK}/out as bytes) and err in the caller's scope. The UTF-8 locale lets
# Wine pass non-ASCII arguments on; its ANSI code page is then 1252.
function(cli)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${RUN} ${CLI} ${ARGN}
                  OUTPUT_FILE ${WORK}/out ERROR_VARIABLE err RESULT_VARIABLE rc)
  file(READ ${WORK}/out out)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# The dry run of `apply --silent` with ARGN (the FILE, or nothing) against
# `diff -u` of BEFORE and EXPECTED, both named NAME as lumaset-cli names them.
function(expect_dry_run what name before expected)
  execute_process(COMMAND diff -u --label ${name} --label ${name} ${before} ${expected} OUTPUT_FILE ${WORK}/diff-u)
  cli(apply ${ARGN} --silent --dry-run)
  expect("${what}: dry run exit" 0 "${rc}")
  expect_same_bytes("${what}: dry run prints diff -u" ${WORK}/diff-u ${WORK}/out)
endfunction()

set(enabled "deployment.javaws.jre.0.enabled=true")
set(silent_args "deployment.javaws.jre.0.args=-Xa -Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true")
# LF line ends and a stale argument string; its rewrite ends lines in CR LF.
set(stale "${enabled}\ndeployment.javaws.jre.0.args=-Xa\n")
set(tuned "${enabled}${cr}\n${silent_args}${cr}\n")

# ---- an explicit FILE
set(file ${WORK}/deployment.properties)
file(WRITE ${file} "${stale}")
cli(show ${file})
expect("show exit" 0 "${rc}")
expect("show output" "args 0 true false false\nenabled 0\ncheckbox true false false\n" "${out}")

cli(apply ${file} --d3d=false --noddraw=true --forcevram=false)
expect("apply exit" 0 "${rc}")
expect("apply says" "changed ${file}\n" "${out}")
file(WRITE ${WORK}/expected "${enabled}${cr}\ndeployment.javaws.jre.0.args=-Xa -Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=false${cr}\n")
expect_same_bytes("apply content" ${WORK}/expected ${file})
if(EXISTS ${file}.temp)
  message(FATAL_ERROR "temporary file left behind")
endif()

# The switches already right, the line ends not: a change of line ends alone.
file(WRITE ${file} "${enabled}\n${silent_args}\n")
file(WRITE ${WORK}/expected "${tuned}")
cli(apply ${file} --silent --check)
expect("line ends alone: check" 3 "${rc}")
expect_dry_run("line ends alone" ${file} ${file} ${WORK}/expected ${file})
file(WRITE ${file} "${tuned}")
cli(apply ${file} --silent --check)
expect("CR LF and tuned: check" 0 "${rc}")
cli(apply ${file} --silent)
expect("CR LF and tuned: apply" "0 unchanged ${file}\n" "${rc} ${out}")

cli(show ${WORK}/missing)
expect("missing exit" 1 "${rc}")
if(NOT err MATCHES "missing: cannot open")
  message(FATAL_ERROR "missing: message [${err}]")
endif()
cli(apply ${WORK}/missing --silent)
expect("apply missing exit" 1 "${rc}")
if(EXISTS ${WORK}/missing)
  message(FATAL_ERROR "apply created a missing file")
endif()
foreach(args "apply;${file};--d3d=maybe" "apply;${file};--silent;--check;--dry-run" "where;${file}")
  cli(${args})
  expect("usage exit: ${args}" 2 "${rc}")
endforeach()

# ---- a FILE in a folder whose name the ANSI code page cannot hold
set(cyrillic "${WORK}/Настройки Java/deployment.properties")
file(MAKE_DIRECTORY "${WORK}/Настройки Java")
file(WRITE ${cyrillic} "${stale}")
cli(show ${cyrillic})
expect("Cyrillic folder: show" "0 args 0 true false false\nenabled 0\ncheckbox true false false\n" "${rc} ${out}")
cli(apply ${cyrillic} --silent)
expect("Cyrillic folder: apply" "0 changed ${cyrillic}\n" "${rc} ${out}")
file(WRITE ${WORK}/expected "${tuned}")
expect_same_bytes("Cyrillic folder: content" ${WORK}/expected ${cyrillic})

# ---- the default FILE: the Wine user's LocalLow deployment.properties
cli(where)
expect("where exit" 0 "${rc}")
if(NOT out MATCHES "^C:\\\\users\\\\[^\\\\]+\\\\AppData\\\\LocalLow\\\\Sun\\\\Java\\\\Deployment\\\\deployment\\.properties\n$")
  message(FATAL_ERROR "where: [${out}]")
endif()
string(STRIP "${out}" default)
execute_process(COMMAND ${RUN} winepath -u ${default} OUTPUT_VARIABLE unix_default OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(folder ${unix_default} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${unix_default})

cli(apply --silent)
expect("missing default file: apply" 1 "${rc}")
if(EXISTS ${unix_default})
  message(FATAL_ERROR "apply created the missing default file")
endif()

file(WRITE ${unix_default} "${stale}")
cli(show)
expect("default file: show" "0 args 0 true false false\nenabled 0\ncheckbox true false false\n" "${rc} ${out}")
cli(apply --silent --check)
expect("default file: check" 3 "${rc}")
file(WRITE ${WORK}/expected "${tuned}")
file(COPY_FILE ${unix_default} ${WORK}/before)
expect_dry_run("default file, + lines in CR LF" ${default} ${WORK}/before ${WORK}/expected)
expect_same_bytes("default file: dry run writes nothing" ${WORK}/before ${unix_default})
cli(apply --silent)
expect("default file: apply" "0 changed ${default}\n" "${rc} ${out}")
expect_same_bytes("default file: content" ${WORK}/expected ${unix_default})
cli(apply --silent --check)
expect("default file: check after apply" 0 "${rc}")
cli(apply --silent --dry-run)
expect("default file: dry run after apply" "0 " "${rc} ${out}")
cli(apply --silent)
expect("default file: apply again" "0 unchanged ${default}\n" "${rc} ${out}")
file(REMOVE ${unix_default})
file(REMOVE_RECURSE ${WORK})
