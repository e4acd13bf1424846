#!/usr/bin/env bash
# The command-line contract of lumaset-cli, read from cli_cases.tsv (the
# format is described at its top) and run against one tool:
#   cli_test.sh CLI               the native tool
#   cli_test.sh CLI EMULATOR...   a Windows tool, run through EMULATOR (Wine)
# Rows run in file order on one scratch folder, so a row may carry on with
# the file an earlier row left. The POSIX --all-users part (a password
# database of the test's own, through nss_wrapper) follows the table on the
# native tool; the Windows one is cli_all_users_test.cmake.
set -u
cli=$1
emulator=("${@:2}")
platform=posix
[ ${#emulator[@]} -gt 0 ] && platform=windows
table=$(dirname "$0")/cli_cases.tsv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/files
io=$work/io
mkdir "$dir" "$io"
failures=0

check() { # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

fail() { # NAME WHAT
  printf 'FAIL %s: %s\n' "$1" "$2"
  failures=$((failures + 1))
}

# The tool with its arguments. Under Wine the UTF-8 locale lets non-ASCII
# arguments pass on (the ANSI code page is then 1252).
tool() {
  if [ "$platform" = windows ]; then
    LC_ALL=C.UTF-8 "${emulator[@]}" "$cli" "$@" </dev/null
  else
    "$cli" "$@" </dev/null
  fi
}

# The default file: under a home of the test's own on POSIX; the Wine user's
# LocalLow file under Wine (the test holds the wine_deployment lock), as the
# tool names it and as this host reaches it.
home=$dir/home
if [ "$platform" = windows ]; then
  default=$(tool where | tr -d '\r')
  default_host=$("${emulator[@]}" winepath -u "$default" | tr -d '\r')
  if [ -z "$default" ] || [ -z "$default_host" ]; then
    echo "FAIL the default file: [$default] at [$default_host]"
    exit 1
  fi
  mkdir -p "$(dirname "$default_host")"
  rm -f "$default_host"
  trap 'rm -f "$default_host"; rm -rf "$work"' EXIT
else
  default=$home/.java/deployment/deployment.properties
  default_host=$default
  export HOME=$home
fi

# subst VAR TEXT HOST: VAR set to TEXT with its {placeholders} filled in;
# HOST 1 gives the default file as this host reaches it, else as the tool
# names it. (Set, not printed: a table runs a few hundred of these.)
subst() {
  local _t=$2 _d=$default
  [ "$3" = 1 ] && _d=$default_host
  _t=${_t//\{dir\}/$dir}
  _t=${_t//\{home\}/$home}
  _t=${_t//\{file\}/$dir/deployment.properties}
  _t=${_t//\{cyr\}/$dir/Настройки Java/deployment.properties}
  _t=${_t//\{missing\}/$dir/missing}
  _t=${_t//\{default\}/$_d}
  printf -v "$1" '%s' "$_t"
}

# text VAR FIELD: VAR set to the text a table field expects: \n between
# lines, a line end after the last (none for an empty field).
text() {
  local _x
  subst _x "${2//\\n/$'\n'}" 0
  [ -n "$_x" ] && _x+=$'\n'
  printf -v "$1" '%s' "$_x"
}

# Fixtures: @NAME, its line ends, then its lines, tab-separated.
declare -A fixtures
write_fixture() { # NAME PATH
  local spec=${fixtures[$1]-} eol body
  if [ -z "$spec" ]; then
    echo "cli_cases.tsv: no fixture $1" >&2
    exit 2
  fi
  eol=${spec%%$'\t'*}
  body=${spec#*$'\t'}
  local -a lines
  IFS=$'\t' read -r -a lines <<<"$body"
  case $eol in
    lf | lf-open) eol=$'\n' ;;
    crlf) eol=$'\r\n' ;;
    rewrite) if [ "$platform" = windows ]; then eol=$'\r\n'; else eol=$'\n'; fi ;;
  esac
  {
    local l
    for l in "${lines[@]::${#lines[@]}-1}"; do printf '%s%s' "$l" "$eol"; done
    printf '%s' "${lines[-1]}"
    [ "${spec%%$'\t'*}" = lf-open ] || printf '%s' "$eol"
  } >"$2"
}

# One file's round: --dry-run prints what `diff -u` prints for the real
# rewrite of a copy, --check and apply agree with it, and nothing is left to
# do afterwards.
round() { # NAME FIXTURE CHANGES
  local name=$1 d=$dir/$2 out rc changes expected_diff actual_diff
  local f=$d/deployment.properties
  mkdir -p "$d"
  write_fixture "$2" "$f"
  cp "$f" "$d/original"
  cp "$f" "$d/copy"
  tool apply "$d/copy" --silent >/dev/null
  expected_diff=$(diff -u --label "$f" --label "$f" "$d/original" "$d/copy")
  if [ -z "$expected_diff" ]; then changes=no; else changes=yes; fi
  check "$name: the rewrite changes the file" "$3" "$changes"
  # $(...) would drop the diff's last line end: compare with a marker behind.
  actual_diff=$(tool apply "$f" --silent --dry-run; rc=$?; echo "|$rc")
  check "$name: --dry-run prints diff -u" "$expected_diff${expected_diff:+$'\n'}|0" "$actual_diff"
  tool apply "$f" --silent --check; rc=$?
  check "$name: --check" "$([ "$changes" = yes ] && echo 3 || echo 0)" "$rc"
  check "$name: dry run and check write nothing" "" "$(cmp "$f" "$d/original")"
  out=$(tool apply "$f" --silent); rc=$?
  check "$name: apply" "0 $([ "$changes" = yes ] && echo changed || echo unchanged) $f" "$rc $out"
  check "$name: apply writes the rewrite" "" "$(cmp "$f" "$d/copy")"
  out=$(tool apply "$f" --silent --dry-run; tool apply "$f" --silent --check; echo "check $?"; tool apply "$f" --silent)
  check "$name: then nothing is left to do" "check 0
unchanged $f" "$out"
}

# A stream that is one line matching an extended regular expression.
one_line() { # NAME STREAM-FILE ERE
  local got=
  IFS= read -r -d '' got <"$2"
  if [ "${got%$'\n'}" = "${got%%$'\n'*}" ] && [ "${got: -1}" = $'\n' ] &&
    printf '%s' "$got" | grep -qE -- "$3"; then
    return
  fi
  fail "$1" "expected one line matching [$3], got [$got]"
}

# One row of the table: see cli_cases.tsv for its keys.
case_row() { # NAME ON KEY=VALUE...
  local name=$1 on=$2 key value
  shift 2
  local -A row=()
  for field in "$@"; do
    key=${field%%=*}
    value=${field#*=}
    case $key in
      file | given | fsize | unset | run | rc | out | out~ | err | err~ | count | after | diff | temp | empty | link | round | why) ;;
      *) echo "cli_cases.tsv: $name: unknown key $key" >&2; exit 2 ;;
    esac
    row[$key]=$value
  done
  case $on in
    all) ;;
    posix | windows) [ -n "${row[why]-}" ] || { echo "cli_cases.tsv: $name: $on only, but no why=" >&2; exit 2; } ;;
    *) echo "cli_cases.tsv: $name: runs on all, posix or windows, not $on" >&2; exit 2 ;;
  esac
  [ "$on" = all ] || [ "$on" = "$platform" ] || return 0

  if [ -n "${row[round]-}" ]; then
    round "$name" "${row[given]}" "${row[round]}"
    return
  fi

  local file host_file template=${row[file]:-}
  [ -n "$template" ] || template='{file}'
  subst file "$template" 0
  subst host_file "$template" 1
  if [ -n "${row[given]-}" ]; then
    if [ "${row[given]}" = absent ]; then
      rm -f "$host_file"
    else
      mkdir -p "$(dirname "$host_file")"
      write_fixture "${row[given]}" "$host_file"
    fi
  fi
  local link='' target=''
  if [ -n "${row[link]-}" ]; then
    subst link "${row[link]%%>*}" 1
    target=${row[link]#*>}
    ln -s "$target" "$link"
  fi
  if [ "${row[after]-}" = same ] || [ -n "${row[diff]-}" ]; then
    rm -f "$io/before"
    [ -e "$host_file" ] && cp "$host_file" "$io/before"
  fi

  if [ -n "${row[run]+set}" ]; then
    local -a args=()
    local word rc
    for word in ${row[run]}; do
      subst word "$word" 0
      args+=("$word")
    done
    if [ -z "${row[unset]-}${row[fsize]-}" ]; then
      tool "${args[@]}" >"$io/out" 2>"$io/err"
      rc=$?
    else
      # Through pipes: a file size limit would stop the capture too.
      (
        set -o pipefail
        {
          (
            [ -n "${row[unset]-}" ] && unset "${row[unset]}"
            if [ -n "${row[fsize]-}" ]; then
              # It makes the first write of a file fail, for root too.
              trap '' XFSZ
              ulimit -f "${row[fsize]}"
            fi
            tool "${args[@]}"
          ) 2>&1 >&3 | cat >"$io/err"
        } 3>&1 | cat >"$io/out"
      )
      rc=$?
    fi
    [ -n "${row[rc]-}" ] && check "$name: exit" "${row[rc]}" "$rc"
    local got want
    for stream in out err; do
      if [ -n "${row[$stream]+set}" ]; then
        got=
        IFS= read -r -d '' got <"$io/$stream"
        text want "${row[$stream]}"
        # Standard error is written in text mode: CR LF on Windows.
        [ "$stream" = err ] && [ "$platform" = windows ] && want=${want//$'\n'/$'\r\n'}
        check "$name: standard $stream" "$want." "$got."
      fi
      if [ -n "${row[$stream~]-}" ]; then
        subst want "${row[$stream~]}" 0
        one_line "$name: standard $stream" "$io/$stream" "$want"
      fi
    done
    if [ -n "${row[count]-}" ]; then
      check "$name: lines matching" "${row[count]%% *}" "$(grep -cE -- "${row[count]#* }" "$io/out")"
    fi
    if [ -n "${row[diff]-}" ]; then
      # What `diff -u` prints for the file against the fixture, both named as
      # the tool names the file; compared as bytes, carriage returns included.
      write_fixture "${row[diff]}" "$io/wanted"
      diff -u --label "$file" --label "$file" "$io/before" "$io/wanted" >"$io/diff-u"
      cmp -s "$io/diff-u" "$io/out" ||
        check "$name: prints diff -u" "$(cat -A "$io/diff-u")" "$(cat -A "$io/out")"
    fi
  fi

  case ${row[after]-} in
    '') ;;
    same)
      if [ -e "$io/before" ]; then
        cmp -s "$io/before" "$host_file" || fail "$name" "the file changed"
      else
        [ ! -e "$host_file" ] || fail "$name" "a file was created"
      fi
      ;;
    absent) [ ! -e "$host_file" ] || fail "$name" "the file exists" ;;
    *)
      write_fixture "${row[after]}" "$io/wanted"
      cmp -s "$io/wanted" "$host_file" ||
        check "$name: the file" "$(cat -A "$io/wanted")" "$(cat -A "$host_file" 2>&1)"
      ;;
  esac
  if [ "${row[temp]-}" = none ]; then
    check "$name: no temporary file left" "" "$(find "$(dirname "$host_file")" -maxdepth 1 -name '*temp*')"
  fi
  if [ -n "${row[empty]-}" ]; then
    local empty
    subst empty "${row[empty]}" 1
    check "$name: nothing created in $empty" "" "$(ls -A "$empty" 2>/dev/null)"
  fi
  if [ -n "$link" ]; then
    check "$name: the link stays" "$target" "$(readlink "$link")"
    rm -f "$link"
  fi
}

# Fixtures first, wherever they stand in the table; then the rows in order.
while IFS= read -r line; do
  [[ $line == @* ]] || continue
  name=${line%%$'\t'*}
  fixtures[${name#@}]=${line#*$'\t'}
done <"$table"
while IFS= read -r line; do
  case $line in '' | '#'* | @*) continue ;; esac
  IFS=$'\t' read -r -a fields <<<"$line"
  case_row "${fields[@]}"
done <"$table"

# ---- --all-users on POSIX: every home folder of the password database, here
# one of the test's own through nss_wrapper, so that the real getpwent is what
# runs.
posix_all_users() {
  local profiles=$dir/profiles user out rc home
  local silent='-Dsun.java2d.d3d\=false -Dsun.java2d.noddraw\=true -Dsun.java2d.ddforcevram\=true '
  mkdir -p "$profiles"
  # Two service accounts share a home, one account has none; "b Zoë Блок"
  # holds blanks and characters outside Latin-1; carol has no file, dave a
  # read-only one, and eve a folder where the file should be.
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
  local stale='deployment.javaws.jre.0.enabled=true
deployment.javaws.jre.0.args=-Xa'
  for user in alice "b Zoë Блок" dave eve; do mkdir -p "$(dirname "$(at "$user")")"; done
  printf '%s\n' "$stale" >"$(at alice)"
  printf '%s\n' 'deployment.javaws.jre.0.enabled=true' "deployment.javaws.jre.0.args=-Xa $silent" >"$(at "b Zoë Блок")"
  printf '%s\n' "$stale" >"$(at dave)"
  chmod 0444 "$(at dave)"
  mkdir "$(at eve)" "$profiles/carol"
  local nohome=/nonexistent-lumaset/.java/deployment/deployment.properties
  if [ "$(id -u)" = 0 ]; then
    # A run as root leaves each file its owner's.
    chown 1234:1240 "$(at alice)" && chmod 0640 "$(at alice)"
    chown 1235:1235 "$(at "b Zoë Блок")" && chmod 0600 "$(at "b Zoë Блок")"
  else
    echo "skipped: owners kept by --all-users (needs root to give the files to other users)"
  fi
  owners() { stat -c '%u:%g %a' "$(at alice)" "$(at "b Zoë Блок")" "$(at dave)"; }
  local owners_before dave_before eve_error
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
}
[ "$platform" = posix ] && posix_all_users

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
