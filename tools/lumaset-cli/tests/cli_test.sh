#!/usr/bin/env bash
# The command-line contract of lumaset-cli: output format, exit codes, and an
# unchanged file on failure; the default file under $HOME; --dry-run printing
# exactly what `diff -u` prints for the real rewrite, --check and
# changed/unchanged agreeing with it; --all-users over a password database of
# the test's own (nss_wrapper), owners kept when the test runs as root.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

check() { # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

file=$dir/deployment.properties
printf '%s\r\n' '#deployment.properties' \
  'deployment.javaws.jre.1.args=-Dsun.java2d.d3d\=false -Dsun.java2d.noddraw\=true' \
  'deployment.javaws.jre.1.enabled=true' 'deployment.javaws.jre.10.args=' \
  'deployment.javaws.jre.0.enabled=true' 'deployment.javaws.jre.1.enabled=true' >"$file"

out=$("$cli" show "$file"); rc=$?
check "show output" "args 1 false true false
args 10 true false false
enabled 1
enabled 0
enabled 1
checkbox false false false" "$out"
check "show exit" 0 "$rc"

out=$("$cli" apply "$file" --noddraw=false --forcevram=true --d3d=true); rc=$?
check "apply exit" 0 "$rc"
check "apply says changed" "changed $file" "$out"
check "apply content" '#deployment.properties
deployment.javaws.jre.1.args=-Dsun.java2d.d3d\=true -Dsun.java2d.noddraw\=false -Dsun.java2d.ddforcevram\=true
deployment.javaws.jre.1.enabled=true
deployment.javaws.jre.10.args=
deployment.javaws.jre.0.enabled=true
deployment.javaws.jre.1.enabled=true
deployment.javaws.jre.0.args=-Dsun.java2d.d3d\=true -Dsun.java2d.noddraw\=false -Dsun.java2d.ddforcevram\=true ' "$(cat "$file")"

"$cli" apply "$file" --silent >/dev/null; rc=$?
check "silent exit" 0 "$rc"
check "silent show" "args 0 false true true
args 1 false true true
args 10 true false false
enabled 1
enabled 0
enabled 1
checkbox false true true" "$("$cli" show "$file")"
check "no temp left" "" "$(ls "$dir" | grep temp)"

# A symbolic link in place of the file: the file it points to is rewritten,
# the link stays.
mkdir "$dir/real"
printf '%s\n' 'deployment.javaws.jre.0.enabled=true' >"$dir/real/deployment.properties"
ln -s real/deployment.properties "$dir/link"
"$cli" apply "$dir/link" --silent; rc=$?
check "link exit" 0 "$rc"
check "link stays" "real/deployment.properties" "$(readlink "$dir/link")"
check "link target rewritten" "enabled 0
checkbox false true true" "$("$cli" show "$dir/real/deployment.properties" | grep -v '^args')"
check "no temp beside the real file" "" "$(ls "$dir/real" | grep temp)"
rm -r "$dir/link" "$dir/real"

# Failures: exit 1 and the file unchanged; usage errors: exit 2.
# The values change the file: an unchanged file is not written at all.
before=$(md5sum <"$file")
# A file size limit makes the temporary file's first write fail, for root too.
err=$(trap '' XFSZ; ulimit -f 0; "$cli" apply "$file" --d3d=true --noddraw=true --forcevram=true 2>&1 >/dev/null); rc=$?
check "temp not writable exit" 1 "$rc"
check "temp not writable names file" 1 "$(printf '%s' "$err" | grep -c "^lumaset-cli: $file.temp.*: cannot write")"
check "file unchanged" "$before" "$(md5sum <"$file")"
check "no temp left after failure" "" "$(ls "$dir" | grep temp)"
out=$(trap '' XFSZ; ulimit -f 0; "$cli" apply "$file" --silent); rc=$?
check "unchanged file is not written" "0 unchanged $file" "$rc $out"

err=$("$cli" show "$dir/missing" 2>&1); rc=$?
check "missing exit" 1 "$rc"
check "missing message" "lumaset-cli: $dir/missing: cannot open: No such file or directory" "$err"
"$cli" apply "$dir/missing" --silent >/dev/null 2>&1; rc=$?
check "apply missing exit" 1 "$rc"
check "apply missing creates nothing" "" "$(ls "$dir" | grep missing)"

for args in "" "frobnicate $file" "apply $file" "apply $file --d3d=true --noddraw=true" \
            "apply $file --silent --d3d=true" "apply $file --d3d=yes --noddraw=true --forcevram=true" \
            "show $file $file" "show $file --silent" "apply $file --d3d=true --d3d=true --noddraw=true --forcevram=true" \
            "apply $file --silent --dry-run --check" "apply $file --silent --check --check" \
            "show $file --dry-run" "where $file" "where --check" "apply $file --all-users --silent" \
            "show --all-users $file" "where --all-users --all-users"; do
  # shellcheck disable=SC2086
  "$cli" $args >/dev/null 2>&1; rc=$?
  check "usage: $args" 2 "$rc"
done
check "usage leaves file" "$before" "$(md5sum <"$file")"

help=$("$cli" --help); rc=$?
check "help exit" 0 "$rc"
check "help names every command" 4 "$(printf '%s\n' "$help" | grep -cE '^(usage:|      ) lumaset-cli (show \[FILE \| --all-users\]|apply \[FILE \| --all-users\] --d3d=B --noddraw=B --forcevram=B \[--dry-run \| --check\]|apply \[FILE \| --all-users\] --silent \[--dry-run \| --check\]|where \[--all-users\])$')"

# The default file: $HOME/.java/deployment/deployment.properties.
home=$dir/home
default=$home/.java/deployment/deployment.properties
out=$(HOME=$home "$cli" where); rc=$?
check "where" "0 $default" "$rc $out"
out=$(env -u HOME "$cli" where 2>&1); rc=$?
check "where without HOME" "1 lumaset-cli: cannot find the user's deployment folder" "$rc $out"
HOME=$home "$cli" apply --silent >/dev/null 2>&1; rc=$?
check "apply on a missing default file fails" 1 "$rc"
check "and creates nothing" "" "$(ls -A "$dir/home" 2>/dev/null)"
mkdir -p "$(dirname "$default")"
cp "$file" "$default"
check "show defaults to the user's file" "$("$cli" show "$file")" "$(HOME=$home "$cli" show)"
out=$(HOME=$home "$cli" apply --d3d=true --noddraw=false --forcevram=false); rc=$?
check "apply defaults to the user's file" "0 changed $default" "$rc $out"
check "the user's file rewritten" "checkbox true false false" "$("$cli" show "$default" | tail -n 1)"

# --dry-run, --check and apply on representative files, each against the
# real rewrite of a copy: the diff is what `diff -u` prints for it.
lf() { printf '%s\n' "$@"; }
crlf() { printf '%s\r\n' "$@"; }
silent='-Dsun.java2d.d3d\=false -Dsun.java2d.noddraw\=true -Dsun.java2d.ddforcevram\=true '
fixture() { # NAME: writes the fixture of that name to stdout
  case $1 in
    one-args-line) lf '#deployment.properties' 'deployment.javaws.jre.0.product=1.6.0_45' \
      'deployment.javaws.jre.0.platform=1.6' 'deployment.javaws.jre.0.location=http\://java.sun.com/products/autodl/j2se' \
      'deployment.javaws.jre.0.path=C\:\\jre6\\bin\\javaw.exe' 'deployment.javaws.jre.0.args=-Xmx256m' \
      'deployment.javaws.jre.0.enabled=true' 'deployment.javaws.jre.0.registered=true' \
      'deployment.javaws.jre.0.osname=Windows' 'deployment.javaws.jre.0.osarch=x86' ;;
    two-hunks) lf 'deployment.javaws.jre.0.args=-Xa' 'deployment.javaws.jre.0.enabled=true' a b c d e f g h \
      'deployment.javaws.jre.1.args=' 'deployment.javaws.jre.1.enabled=true' ;;
    appended) lf '#no args line yet' 'deployment.javaws.jre.3.enabled=true' ;;
    no-final-line-end) lf 'deployment.javaws.jre.0.enabled=true'; printf '%s' 'deployment.javaws.jre.0.args=-Xa' ;;
    line-ends-only) crlf '#deployment.properties' "deployment.javaws.jre.0.args=$silent" 'deployment.javaws.jre.0.enabled=true' ;;
    crlf-and-args) crlf '#deployment.properties' 'deployment.javaws.jre.0.args=-Dsun.java2d.d3d\=true' \
      'deployment.javaws.jre.0.enabled=true' ;;
    already-tuned) lf "deployment.javaws.jre.0.args=$silent" 'deployment.javaws.jre.0.enabled=true' ;;
    nothing-enabled) lf 'deployment.javaws.jre.0.args=-Xa' 'deployment.javaws.jre.0.enabled=false' ;;
  esac
}
for name in one-args-line two-hunks appended no-final-line-end line-ends-only crlf-and-args already-tuned nothing-enabled; do
  mkdir -p "$dir/$name"
  f=$dir/$name/deployment.properties
  fixture "$name" >"$f"
  fixture "$name" >"$dir/$name/original"
  cp "$f" "$dir/$name/copy"
  "$cli" apply "$dir/$name/copy" --silent >/dev/null
  expected_diff=$(diff -u --label "$f" --label "$f" "$dir/$name/original" "$dir/$name/copy")
  if [ -z "$expected_diff" ]; then changes=no; else changes=yes; fi
  case $name in already-tuned | nothing-enabled) want=no ;; *) want=yes ;; esac
  check "$name: the rewrite changes the file" "$want" "$changes"

  # $(...) would drop the diff's last line end: compare with a marker behind.
  actual_diff=$("$cli" apply "$f" --silent --dry-run; rc=$?; echo "|$rc")
  check "$name: --dry-run prints diff -u" "$expected_diff${expected_diff:+$'\n'}|0" "$actual_diff"
  "$cli" apply "$f" --silent --check; rc=$?
  check "$name: --check" "$([ $changes = yes ] && echo 3 || echo 0)" "$rc"
  check "$name: dry run and check write nothing" "" "$(cmp "$f" "$dir/$name/original")"
  out=$("$cli" apply "$f" --silent); rc=$?
  check "$name: apply" "0 $([ $changes = yes ] && echo changed || echo unchanged) $f" "$rc $out"
  check "$name: apply writes the rewrite" "" "$(cmp "$f" "$dir/$name/copy")"
  out=$("$cli" apply "$f" --silent --dry-run; "$cli" apply "$f" --silent --check; echo "check $?"; "$cli" apply "$f" --silent)
  check "$name: then nothing is left to do" "check 0
unchanged $f" "$out"
done

# ---- --all-users: every home folder of the password database, here one of
# the test's own through nss_wrapper, so that the real getpwent is what runs.
profiles=$dir/profiles
mkdir -p "$profiles"
# Two service accounts share a home, one account has none; "b Zoë Блок" holds
# blanks and characters outside Latin-1; carol has no file, dave a read-only
# one, and eve a folder where the file should be.
{
  printf 'svc1:x:2001:2000::/nonexistent-lumaset:/bin/sh\n'
  printf 'svc2:x:2002:2000::/nonexistent-lumaset/:/bin/sh\n'
  printf 'nohome:x:2003:2000:::/bin/sh\n'
  for user in alice bob carol dave eve; do
    home=$profiles/$user
    [ $user = bob ] && home="$profiles/b Zoë Блок"
    printf '%s:x:%s:2000::%s:/bin/sh\n' $user $((2010 + ${#user})) "$home"
  done
} >"$dir/passwd"
printf 'users:x:2000:\n' >"$dir/group"
all_users() { LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD=$dir/passwd NSS_WRAPPER_GROUP=$dir/group "$cli" "$@"; }
at() { printf '%s' "$profiles/$1/.java/deployment/deployment.properties"; }
stale='deployment.javaws.jre.0.enabled=true
deployment.javaws.jre.0.args=-Xa'
for user in alice "b Zoë Блок" dave eve; do mkdir -p "$(dirname "$(at "$user")")"; done
printf '%s\n' "$stale" >"$(at alice)"
printf '%s\n' 'deployment.javaws.jre.0.enabled=true' "deployment.javaws.jre.0.args=-Xa $silent" >"$(at "b Zoë Блок")"
printf '%s\n' "$stale" >"$(at dave)"
chmod 0444 "$(at dave)"
mkdir "$(at eve)" "$profiles/carol"
nohome=/nonexistent-lumaset/.java/deployment/deployment.properties
if [ "$(id -u)" = 0 ]; then
  # A run as root leaves each file its owner's.
  chown 1234:1240 "$(at alice)" && chmod 0640 "$(at alice)"
  chown 1235:1235 "$(at "b Zoë Блок")" && chmod 0600 "$(at "b Zoë Блок")"
else
  echo "skipped: owners kept by --all-users (needs root to give the files to other users)"
fi
owners() { stat -c '%u:%g %a' "$(at alice)" "$(at "b Zoë Блок")" "$(at dave)"; }
owners_before=$(owners)
dave_before=$(md5sum <"$(at dave)")
eve_error="lumaset-cli: $(at eve): cannot read: Is a directory"

out=$(all_users where --all-users); rc=$?
check "all users: where" "0 $nohome
$(at alice)
$(at "b Zoë Блок")
$(at carol)
$(at dave)
$(at eve)" "$rc $out"
out=$(all_users show --all-users 2>&1); rc=$?
check "all users: show" "1 missing $nohome
checkbox true false false $(at alice)
checkbox false true true $(at "b Zoë Блок")
missing $(at carol)
checkbox true false false $(at dave)
$eve_error" "$rc $out"
out=$(all_users apply --all-users --silent --check 2>&1); rc=$?
check "all users: check" "1 missing $nohome
missing $(at carol)
$eve_error" "$rc $out"
diff_of() { # FILE: the dry run's diff of a stale file
  printf '%s\n' "--- $1" "+++ $1" '@@ -1,2 +1,2 @@' ' deployment.javaws.jre.0.enabled=true' \
    '-deployment.javaws.jre.0.args=-Xa' "+deployment.javaws.jre.0.args=-Xa ${silent% }"
}
out=$(all_users apply --all-users --silent --dry-run 2>&1); rc=$?
check "all users: dry run" "1 missing $nohome
$(diff_of "$(at alice)")
missing $(at carol)
$(diff_of "$(at dave)")
$eve_error" "$rc $out"
check "all users: check and dry run write nothing" "$stale" "$(cat "$(at alice)")"
out=$(all_users apply --all-users --silent 2>&1); rc=$?
check "all users: apply" "1 missing $nohome
changed $(at alice)
unchanged $(at "b Zoë Блок")
missing $(at carol)
lumaset-cli: $(at dave): cannot rewrite: the file is read-only
$eve_error" "$rc $out"
check "all users: alice rewritten" "checkbox false true true" "$("$cli" show "$(at alice)" | tail -n 1)"
check "all users: the read-only file is left as it is" "$dave_before" "$(md5sum <"$(at dave)")"
check "all users: owners, groups and modes kept" "$owners_before" "$(owners)"
check "all users: no file created" "" "$(ls -A "$profiles/carol")"
check "all users: no temporary file left" "" "$(find "$profiles" -name '*temp*')"

# Without the two that fail: 3 while any file would change, then 0.
grep -v -e ^dave: -e ^eve: "$dir/passwd" >"$dir/passwd.ok" && mv "$dir/passwd.ok" "$dir/passwd"
printf '%s\n' "$stale" >"$(at alice)"
out=$(all_users apply --all-users --silent --check); rc=$?
check "all users: check before" "3 missing $nohome
missing $(at carol)" "$rc $out"
out=$(all_users apply --all-users --d3d=false --noddraw=true --forcevram=true); rc=$?
check "all users: apply succeeds" "0 missing $nohome
changed $(at alice)
unchanged $(at "b Zoë Блок")
missing $(at carol)" "$rc $out"
all_users apply --all-users --silent --check >/dev/null; rc=$?
check "all users: check after" 0 "$rc"
printf 'nobody:x:2000:2000::relative/home:/bin/sh\n' >"$dir/passwd"
out=$(all_users where --all-users); rc=$?
check "all users: a home that is no absolute path names no file" "0 " "$rc $out"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
