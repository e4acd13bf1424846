# lumaset-cli --all-users under Wine: profiles registered under ProfileList
# in the 64-bit registry view, each
# command over them, one line per profile in path order. The test changes
# the prefix's ProfileList and may rewrite the Wine user's own file: it holds
# the wine_profiles and wine_deployment locks.
# cmake -DCLI=... -DRUN=<emulator> -P cli_all_users_test.cmake
# An empty field of a row is a field all the same.
cmake_policy(SET CMP0007 NEW)
string(ASCII 13 cr)
set(list_key "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList")
set(root "C:\\lumaset-cli-profiles")
set(tail "AppData\\LocalLow\\Sun\\Java\\Deployment\\deployment.properties")

function(expect what expected actual)
  if(NOT "${expected}" STREQUAL "${actual}")
    message(FATAL_ERROR "${what}: expected [${expected}], got [${actual}]")
  endif()
endfunction()

# Runs ARGN under Wine with the UTF-8 locale (so that non-ASCII arguments
# pass): rc and out (standard output and error in the order written, only the
# lines of this test's profiles) in the caller's scope. The Wine user's own
# profile is listed too, and another test may have left a file there: the
# lines of its diff are dropped with its header.
function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${RUN} ${ARGN}
                  OUTPUT_VARIABLE all ERROR_VARIABLE all RESULT_VARIABLE rc)
  # CR LF in a diff's + lines is the contract test's concern.
  string(REPLACE "${cr}" "" all "${all}")
  string(REPLACE "\n" ";" lines "${all}")
  set(out "")
  set(ours FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(---|[+][+][+]) ")
      if(line MATCHES "lumaset-cli-profiles")
        set(ours TRUE)
      else()
        set(ours FALSE)
      endif()
    elseif(NOT line MATCHES "^[-+@ ]")
      set(ours FALSE)
    endif()
    if(line MATCHES "lumaset-cli-profiles" OR (ours AND line MATCHES "^[-+@ ]") OR (keep AND line MATCHES "${keep}"))
      string(APPEND out "${line}\n")
    endif()
  endforeach()
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

# A profile key: SID, value type, ProfileImagePath. Written by the 64-bit
# reg.exe: the 64-bit view, which the 32-bit tool reads too (Wine 8 shows
# this key alike in both views, so a key in the 32-bit view alone cannot be
# made here to show that the tool passes it by).
function(register sid type path)
  # Tried twice: a program under Wine now and then ends at its start without
  # a word (seen once here, under the i386 emulator), and this is set-up.
  foreach(try 1 2)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${RUN} reg add "${list_key}\\${sid}" /v
                            ProfileImagePath /t ${type} /d "${path}" /f
                    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE rc)
    if(rc EQUAL 0)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "reg add ${sid}: ${rc}: ${said}")
endfunction()

function(unregister)
  foreach(sid 1101 1102 1103 1104 1105 1106 1107 1108 1109 1110 1111 1112 1113 1114)
    execute_process(COMMAND ${RUN} reg delete "${list_key}\\S-1-5-21-7-7-7-${sid}" /f OUTPUT_QUIET ERROR_QUIET)
  endforeach()
endfunction()

execute_process(COMMAND ${RUN} winepath -u ${root} OUTPUT_VARIABLE unix_root OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${unix_root})
unregister()

# alice: a stale file; "b Zoë Блок": blanks and characters outside the ANSI
# code page, a file already tuned; carol: no file; dave: a read-only file;
# eve: registered only through %SystemDrive%.
set(bob "b Zoë Блок")
register(S-1-5-21-7-7-7-1101 REG_SZ "${root}\\alice")
register(S-1-5-21-7-7-7-1102 REG_EXPAND_SZ "${root}\\${bob}")
register(S-1-5-21-7-7-7-1103 REG_SZ "${root}\\carol")
register(S-1-5-21-7-7-7-1104 REG_SZ "${root}\\dave")
register(S-1-5-21-7-7-7-1105 REG_EXPAND_SZ "%SystemDrive%\\lumaset-cli-profiles\\eve")

set(stale "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=-Xa\n")
set(tuned_args "deployment.javaws.jre.0.args=-Xa -Dsun.java2d.d3d\\=false -Dsun.java2d.noddraw\\=true -Dsun.java2d.ddforcevram\\=true")
set(tuned "deployment.javaws.jre.0.enabled=true${cr}\n${tuned_args}${cr}\n")
foreach(user alice "${bob}" dave eve)
  set(unix_file "${unix_root}/${user}/AppData/LocalLow/Sun/Java/Deployment/deployment.properties")
  file(WRITE "${unix_file}" "${stale}")
  set(file_${user} "${root}\\${user}\\${tail}")
endforeach()
file(WRITE "${unix_root}/${bob}/AppData/LocalLow/Sun/Java/Deployment/deployment.properties" "${tuned}")
file(MAKE_DIRECTORY ${unix_root}/carol)
run(attrib +r "${file_dave}")
set(file_carol "${root}\\carol\\${tail}")
set(dave_error "lumaset-cli: ${file_dave}: cannot rewrite: the file is read-only\n")

run(${CLI} where --all-users)
expect("where" "0 ${file_alice}\n${file_${bob}}\n${file_carol}\n${file_dave}\n${file_eve}\n" "${rc} ${out}")

# Standard output a console: under script, Wine gives the program a real
# console, which the tool writes to through WriteConsoleW; Bob's name, outside
# the ANSI code page, reaches the terminal (UTF-8) as it is. Bytes written
# as they stand would come out in the console's code page instead.
find_program(SCRIPT script REQUIRED)
string(REPLACE ";" " " run_line "${RUN}")
execute_process(COMMAND ${SCRIPT} -qec "env LC_ALL=C.UTF-8 ${run_line} '${CLI}' where --all-users" /dev/null
                INPUT_FILE /dev/null OUTPUT_VARIABLE console ERROR_VARIABLE console RESULT_VARIABLE rc)
# The console wraps a line at the terminal's width: only the start of the
# path is looked for.
string(FIND "${console}" "${root}\\${bob}\\AppData" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "where --all-users in a console: exit ${rc}, no [${root}\\${bob}\\AppData] in [${console}]")
endif()

# A file's own lines in a console (the dry run's diff) are taken in the code
# page the file is read in, the ANSI code page (1252 here): its byte E9 shows
# as the é it stands for. Taken as UTF-8, the byte would be no text at all.
string(ASCII 233 e_acute)
file(WRITE "${unix_root}/plain/deployment.properties"
     "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=-Dcaf${e_acute}\n")
execute_process(COMMAND ${SCRIPT} -qec
                        "env LC_ALL=C.UTF-8 ${run_line} '${CLI}' apply '${root}\\plain\\deployment.properties' --silent --dry-run"
                        /dev/null
                INPUT_FILE /dev/null OUTPUT_VARIABLE console ERROR_VARIABLE console RESULT_VARIABLE rc)
string(FIND "${console}" "-deployment.javaws.jre.0.args=-Dcafé" at)
if(NOT rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "apply --dry-run in a console: exit ${rc}, no [-Dcafé] in [${console}]")
endif()

run(${CLI} show --all-users)
expect("show" "0 checkbox true false false ${file_alice}\ncheckbox false true true ${file_${bob}}\nmissing ${file_carol}\ncheckbox true false false ${file_dave}\ncheckbox true false false ${file_eve}\n" "${rc} ${out}")

run(${CLI} apply --all-users --silent --check)
expect("check" "3 missing ${file_carol}\n" "${rc} ${out}")

# The dry run's diff of a stale file.
function(diff_of file var)
  set(${var} "--- ${file}\n+++ ${file}\n@@ -1,2 +1,2 @@\n-deployment.javaws.jre.0.enabled=true\n-deployment.javaws.jre.0.args=-Xa\n+deployment.javaws.jre.0.enabled=true\n+${tuned_args}\n" PARENT_SCOPE)
endfunction()
diff_of("${file_alice}" diff_alice)
diff_of("${file_dave}" diff_dave)
diff_of("${file_eve}" diff_eve)
run(${CLI} apply --all-users --silent --dry-run)
expect("dry run" "0 ${diff_alice}missing ${file_carol}\n${diff_dave}${diff_eve}" "${rc} ${out}")

run(${CLI} apply --all-users --silent)
expect("apply" "1 changed ${file_alice}\nunchanged ${file_${bob}}\nmissing ${file_carol}\n${dave_error}changed ${file_eve}\n" "${rc} ${out}")
# Compared as hex: reading as text would drop the carriage returns.
file(WRITE ${unix_root}/tuned "${tuned}")
file(WRITE ${unix_root}/stale "${stale}")
foreach(row "alice;tuned" "eve;tuned" "dave;stale")
  list(GET row 0 user)
  list(GET row 1 expected)
  file(READ "${unix_root}/${user}/AppData/LocalLow/Sun/Java/Deployment/deployment.properties" content HEX)
  file(READ ${unix_root}/${expected} wanted HEX)
  expect("${user}'s file ${expected}" "${wanted}" "${content}")
endforeach()
if(EXISTS ${unix_root}/carol/AppData)
  message(FATAL_ERROR "apply created carol's file")
endif()
file(GLOB_RECURSE left "${unix_root}/*.temp*")
expect("no temporary file left" "" "${left}")

run(${CLI} apply --all-users --silent --check)
expect("check after apply: only the read-only file would change" "3 missing ${file_carol}\n" "${rc} ${out}")
run(attrib -r "${file_dave}")
run(${CLI} apply --all-users --d3d=false --noddraw=true --forcevram=true)
expect("apply once dave's file is writable" "0 unchanged ${file_alice}\nunchanged ${file_${bob}}\nmissing ${file_carol}\nchanged ${file_dave}\nunchanged ${file_eve}\n" "${rc} ${out}")
run(${CLI} apply --all-users --silent --check)
expect("check at the end" "0 missing ${file_carol}\n" "${rc} ${out}")

# ---- Links that a profile's user can make, each leading out of the profile
# to C:\ProgramData: the profile folder itself (emptied while the profile is
# not loaded, and made a link to a folder shaped like a profile), AppData, a
# folder between (Java), the Deployment folder, the file, the temporary file
# and the backup name. Made on the
# Unix side: Wine's CreateSymbolicLinkW makes nothing, and Wine shows such a
# link as a reparse point on its path (a folder) or not at all (a file),
# never on a handle. Every command refuses each of them with one line, and
# nothing outside changes, appears or goes; the plain profile is done.
unregister()
file(REMOVE_RECURSE ${unix_root})
set(outside "C:\\ProgramData\\lumaset-cli-outside")
execute_process(COMMAND ${RUN} winepath -u ${outside} OUTPUT_VARIABLE unix_outside OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${unix_outside})
set(secret "deployment.javaws.jre.0.enabled=true\ndeployment.javaws.jre.0.args=-Xoutside-secret\n")
set(deep "LocalLow/Sun/Java/Deployment")
file(WRITE "${unix_outside}/appdata/${deep}/deployment.properties" "${secret}")
file(WRITE "${unix_outside}/deployment/deployment.properties" "${secret}")
file(WRITE "${unix_outside}/file.properties" "${secret}")
file(WRITE "${unix_outside}/java/Deployment/deployment.properties" "${secret}")
file(WRITE "${unix_outside}/temp-target" "${secret}")
file(WRITE "${unix_outside}/backup-target" "${secret}")
file(WRITE "${unix_outside}/profile/AppData/${deep}/deployment.properties" "${secret}")
file(WRITE "${unix_root}/alice/AppData/${deep}/deployment.properties" "${stale}")
file(WRITE ${unix_root}/tuned "${tuned}")
file(MAKE_DIRECTORY "${unix_root}/frank" "${unix_root}/grace/AppData/LocalLow/Sun/Java"
     "${unix_root}/heidi/AppData/${deep}")
file(CREATE_LINK "${unix_outside}/appdata" "${unix_root}/frank/AppData" SYMBOLIC)
file(CREATE_LINK "${unix_outside}/deployment" "${unix_root}/grace/AppData/${deep}" SYMBOLIC)
file(CREATE_LINK "${unix_outside}/file.properties" "${unix_root}/heidi/AppData/${deep}/deployment.properties" SYMBOLIC)
# ivan: Java; judy: a file of her own, and the temporary file's name leading
# out (what apply would create, write and rename); kevin: no file, and the
# backup that a run would put back leading out.
file(MAKE_DIRECTORY "${unix_root}/ivan/AppData/LocalLow/Sun" "${unix_root}/kevin/AppData/${deep}")
file(CREATE_LINK "${unix_outside}/java" "${unix_root}/ivan/AppData/LocalLow/Sun/Java" SYMBOLIC)
file(WRITE "${unix_root}/judy/AppData/${deep}/deployment.properties" "${stale}")
file(CREATE_LINK "${unix_outside}/temp-target" "${unix_root}/judy/AppData/${deep}/deployment.properties.temp" SYMBOLIC)
file(CREATE_LINK "${unix_outside}/backup-target"
     "${unix_root}/kevin/AppData/${deep}/deployment.properties.temp.backup" SYMBOLIC)
register(S-1-5-21-7-7-7-1101 REG_SZ "${root}\\alice")
register(S-1-5-21-7-7-7-1106 REG_SZ "${root}\\frank")
register(S-1-5-21-7-7-7-1107 REG_SZ "${root}\\grace")
register(S-1-5-21-7-7-7-1108 REG_SZ "${root}\\heidi")
register(S-1-5-21-7-7-7-1109 REG_SZ "${root}\\ivan")
register(S-1-5-21-7-7-7-1110 REG_SZ "${root}\\judy")
register(S-1-5-21-7-7-7-1111 REG_SZ "${root}\\kevin")
# lena: the profile folder itself.
file(CREATE_LINK "${unix_outside}/profile" "${unix_root}/lena" SYMBOLIC)
register(S-1-5-21-7-7-7-1112 REG_SZ "${root}\\lena")

# Every name and byte outside, to compare after each command.
function(outside_state var)
  file(GLOB_RECURSE names LIST_DIRECTORIES true "${unix_outside}/*")
  list(SORT names)
  set(state "")
  foreach(name IN LISTS names)
    string(APPEND state "${name}")
    if(NOT IS_DIRECTORY "${name}")
      file(READ "${name}" bytes HEX)
      string(APPEND state " ${bytes}")
    endif()
    string(APPEND state "\n")
  endforeach()
  set(${var} "${state}" PARENT_SCOPE)
endfunction()
outside_state(outside_before)

set(refused "a link (a junction, symbolic link or mount point made in the profile)")
set(lines_refused
    "lumaset-cli: ${root}\\frank\\${tail}: refused: AppData is ${refused}\nlumaset-cli: ${root}\\grace\\${tail}: refused: Deployment is ${refused}\nlumaset-cli: ${root}\\heidi\\${tail}: refused: deployment.properties leads to ${outside}\\file.properties, not where its path says\n")
diff_of("${file_alice}" diff_alice)
set(file_judy "${root}\\judy\\${tail}")
diff_of("${file_judy}" diff_judy)
set(line_ivan "lumaset-cli: ${root}\\ivan\\${tail}: refused: Java is ${refused}\n")
set(line_kevin "lumaset-cli: ${root}\\kevin\\${tail}: refused: deployment.properties.temp.backup leads to ${outside}\\backup-target, not where its path says\n")
set(line_lena "lumaset-cli: ${root}\\lena\\${tail}: refused: lena is ${refused}\n")
foreach(row "show|checkbox true false false ${file_alice}\n|checkbox true false false ${file_judy}\n"
            "apply --silent --check||"
            "apply --silent --dry-run|${diff_alice}|${diff_judy}"
            "apply --silent|changed ${file_alice}\n|lumaset-cli: ${file_judy}: refused: deployment.properties.temp leads to ${outside}\\temp-target, not where its path says\n")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 command)
  list(GET row 1 alice_line)
  list(GET row 2 judy_line)
  separate_arguments(command)
  run(${CLI} ${command} --all-users)
  expect("links: ${command}" "1 ${alice_line}${lines_refused}${line_ivan}${judy_line}${line_kevin}${line_lena}"
         "${rc} ${out}")
  string(FIND "${out}" "Xoutside-secret" seen)
  expect("links: ${command} shows nothing of the files outside" -1 "${seen}")
  outside_state(outside_after)
  expect("links: ${command} leaves everything outside as it was" "${outside_before}" "${outside_after}")
endforeach()
file(READ "${unix_root}/alice/AppData/${deep}/deployment.properties" content HEX)
file(READ ${unix_root}/tuned wanted HEX)
expect("links: the plain profile is rewritten" "${wanted}" "${content}")
file(GLOB_RECURSE left LIST_DIRECTORIES false "${unix_root}/*.temp*")
expect("links: no temporary file left but the two links planted"
       "${unix_root}/judy/AppData/${deep}/deployment.properties.temp;${unix_root}/kevin/AppData/${deep}/deployment.properties.temp.backup"
       "${left}")

# An administrator who names one user's file is in that user's folders just
# the same: grace's file, however it is spelt, is refused as --all-users
# refuses it, by every command, and nothing outside is read or changed.
set(shouted_tail "APPDATA\\LocalLow\\SUN\\Java\\DEPLOYMENT\\Deployment.Properties")
foreach(spelt "${root}\\grace\\${tail}"
              "C:/lumaset-cli-profiles/grace/AppData/LocalLow/Sun/Java/Deployment/deployment.properties"
              "${root}\\GRACE\\${shouted_tail}"
              "${root}\\frank\\..\\grace\\.\\${tail}"
              "\\\\?\\${root}\\grace\\${tail}")
  # The folder is named as the FILE spells it where the system keeps its case.
  set(linked Deployment)
  if(spelt MATCHES "DEPLOYMENT")
    set(linked DEPLOYMENT)
  endif()
  foreach(command "show" "apply --silent --check" "apply --silent --dry-run" "apply --silent")
    separate_arguments(command)
    run(${CLI} ${command} "${spelt}")
    expect("an administrator's FILE: ${command} ${spelt}" "1 lumaset-cli: ${spelt}: refused: ${linked} is ${refused}\n"
           "${rc} ${out}")
  endforeach()
endforeach()
outside_state(outside_after)
expect("an administrator's FILE leaves everything outside as it was" "${outside_before}" "${outside_after}")

# ---- What a FILE is, not how it is spelt. Each spelling of grace's file
# (her Deployment a link) is refused as --all-users refuses it, and each of
# alice's (no link) is done: the profile's own; through a link an
# administrator made to the profiles' folder; another drive letter for the
# drive; a drive letter for a folder inside the profile; forward slashes; a
# short name. Drive letters are links in the prefix's dosdevices; one for a
# folder inside a profile stands only while its row runs, as Wine then
# names that folder by it everywhere.
execute_process(COMMAND ${RUN} winepath -u "C:\\" OUTPUT_VARIABLE unix_c OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "/$" "" unix_c "${unix_c}")
set(dosdevices "${unix_c}/../dosdevices")
file(REMOVE "${unix_c}/lumaset-cli-profiles-admin" "${dosdevices}/l:" "${dosdevices}/m:")
file(CREATE_LINK "lumaset-cli-profiles" "${unix_c}/lumaset-cli-profiles-admin" SYMBOLIC)
file(CREATE_LINK "../drive_c" "${dosdevices}/l:" SYMBOLIC)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${RUN} cmd /c "dir /x C:\\"
                OUTPUT_VARIABLE listing ERROR_QUIET)
string(REGEX MATCH "([^ ]+) +lumaset-cli-profiles\r?\n" short_line "${listing}")
set(short "${CMAKE_MATCH_1}")
if(short STREQUAL "")
  message(FATAL_ERROR "no short name of C:\\lumaset-cli-profiles in [${listing}]")
endif()
set(deep_tail "LocalLow\\Sun\\Java\\Deployment\\deployment.properties")
foreach(user grace alice)
  foreach(spelt "${root}\\${user}\\${tail}"
                "C:\\lumaset-cli-profiles-admin\\${user}\\${tail}"
                "L:\\lumaset-cli-profiles\\${user}\\${tail}"
                "M:\\${deep_tail}"
                "C:/lumaset-cli-profiles/${user}/AppData/LocalLow/Sun/Java/Deployment/deployment.properties"
                "C:\\${short}\\${user}\\${tail}")
    # Every line of a FILE's run, whatever the spelling names.
    set(keep "^(lumaset-cli: |changed )")
    if(spelt MATCHES "^M:")
      file(CREATE_LINK "../drive_c/lumaset-cli-profiles/${user}/AppData" "${dosdevices}/m:" SYMBOLIC)
    endif()
    file(WRITE "${unix_root}/alice/AppData/${deep}/deployment.properties" "${stale}")
    run(${CLI} apply "${spelt}" --silent)
    file(REMOVE "${dosdevices}/m:")
    if(user STREQUAL "grace")
      expect("spelt ${spelt}" "1 lumaset-cli: ${spelt}: refused: Deployment is ${refused}\n" "${rc} ${out}")
    else()
      expect("spelt ${spelt}" "0 changed ${spelt}\n" "${rc} ${out}")
      file(READ "${unix_root}/alice/AppData/${deep}/deployment.properties" content HEX)
      file(READ ${unix_root}/tuned wanted HEX)
      expect("spelt ${spelt}: alice's file" "${wanted}" "${content}")
    endif()
  endforeach()
endforeach()
set(keep "")
outside_state(outside_after)
expect("the spellings leave everything outside as it was" "${outside_before}" "${outside_after}")

# A moved profiles folder: ProfileImagePath through the link an
# administrator made to it (as C:\Users moved to another drive), and the
# administrator's FILE by the folder's own path. Both are walked and done.
unregister()
file(REMOVE_RECURSE "${unix_c}/lumaset-cli-profiles-moved")
file(REMOVE "${unix_c}/lumaset-cli-profiles-admin")
file(CREATE_LINK "lumaset-cli-profiles-moved" "${unix_c}/lumaset-cli-profiles-admin" SYMBOLIC)
file(WRITE "${unix_c}/lumaset-cli-profiles-moved/quinn/AppData/${deep}/deployment.properties" "${stale}")
register(S-1-5-21-7-7-7-1101 REG_SZ "C:\\lumaset-cli-profiles-admin\\quinn")
run(${CLI} apply --all-users --silent)
expect("moved: --all-users" "0 changed C:\\lumaset-cli-profiles-admin\\quinn\\${tail}\n" "${rc} ${out}")
file(WRITE "${unix_c}/lumaset-cli-profiles-moved/quinn/AppData/${deep}/deployment.properties" "${stale}")
run(${CLI} apply "C:\\lumaset-cli-profiles-moved\\quinn\\${tail}" --silent)
expect("moved: FILE" "0 changed C:\\lumaset-cli-profiles-moved\\quinn\\${tail}\n" "${rc} ${out}")
file(READ "${unix_c}/lumaset-cli-profiles-moved/quinn/AppData/${deep}/deployment.properties" content HEX)
expect("moved: quinn's file" "${wanted}" "${content}")
file(REMOVE_RECURSE "${unix_c}/lumaset-cli-profiles-moved")
file(REMOVE "${unix_c}/lumaset-cli-profiles-admin" "${dosdevices}/l:")

# ---- An original that an earlier run's swap left under the backup name.
# nina: no file, only the backup; olga: a tuned file, and a backup beside it.
# Commands that only look report nina's and leave it (exit 1 for her file);
# apply puts it back. olga's backup is a note that changes no exit status.
unregister()
file(REMOVE_RECURSE ${unix_root} ${unix_outside})
file(WRITE "${unix_root}/nina/AppData/${deep}/deployment.properties.temp.backup" "${stale}")
file(WRITE ${unix_root}/tuned "${tuned}")
file(WRITE "${unix_root}/olga/AppData/${deep}/deployment.properties" "${tuned}")
file(WRITE "${unix_root}/olga/AppData/${deep}/deployment.properties.temp.backup" "${stale}")
register(S-1-5-21-7-7-7-1113 REG_SZ "${root}\\nina")
register(S-1-5-21-7-7-7-1114 REG_SZ "${root}\\olga")
set(file_nina "${root}\\nina\\${tail}")
set(file_olga "${root}\\olga\\${tail}")
set(stranded_nina
    "lumaset-cli: ${file_nina}: missing, and ${file_nina}.temp.backup holds the original that an earlier run cut off in its swap left: apply puts it back\n")
set(put_back_nina
    "lumaset-cli: ${file_nina}: put back from ${file_nina}.temp.backup, where an earlier run cut off in its swap had left it\n")
set(beside_olga "lumaset-cli: ${file_olga}.temp.backup: left as it is: an earlier run's copy of the settings, beside the file\n")
set(nina_backup "${unix_root}/nina/AppData/${deep}/deployment.properties.temp.backup")
foreach(row "show --all-users|checkbox false true true ${file_olga}\n"
            "apply --all-users --silent --check|" "apply --all-users --silent --dry-run|" "where --all-users|"
            "show ${file_nina}|" "apply ${file_nina} --silent --check|" "apply ${file_nina} --silent --dry-run|")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 command)
  list(GET row 1 olga_line)
  separate_arguments(command)
  run(${CLI} ${command})
  if(command MATCHES "all-users")
    if(command MATCHES "where")
      expect("stranded: ${command}" "1 ${file_nina}\n${stranded_nina}${beside_olga}${file_olga}\n" "${rc} ${out}")
    else()
      expect("stranded: ${command}" "1 ${stranded_nina}${beside_olga}${olga_line}" "${rc} ${out}")
    endif()
  else()
    expect("stranded: ${command}" "1 ${stranded_nina}" "${rc} ${out}")
  endif()
  if(NOT EXISTS "${nina_backup}" OR EXISTS "${unix_root}/nina/AppData/${deep}/deployment.properties")
    message(FATAL_ERROR "stranded: ${command} moved nina's backup")
  endif()
endforeach()
run(${CLI} apply --all-users --silent)
expect("stranded: apply puts the original back" "0 ${put_back_nina}changed ${file_nina}\n${beside_olga}unchanged ${file_olga}\n"
       "${rc} ${out}")
file(READ "${unix_root}/nina/AppData/${deep}/deployment.properties" content HEX)
file(READ ${unix_root}/tuned wanted HEX)
expect("stranded: nina's original put back and rewritten" "${wanted}" "${content}")
if(EXISTS "${nina_backup}")
  message(FATAL_ERROR "stranded: apply left nina's backup")
endif()
file(RENAME "${unix_root}/nina/AppData/${deep}/deployment.properties" "${nina_backup}")
run(${CLI} apply ${file_nina} --silent)
expect("stranded: apply FILE puts the original back" "0 ${put_back_nina}unchanged ${file_nina}\n" "${rc} ${out}")
run(${CLI} apply --all-users --silent --check)
expect("a backup beside a file changes no exit status" "0 ${beside_olga}" "${rc} ${out}")

unregister()
file(REMOVE_RECURSE ${unix_root} ${unix_outside})
