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
  _t=${_t//\{odd\}/$dir/x$'\n'changed $'\e'[1m}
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
  if [ "$changes" = yes ]; then
    tool apply "$f" --silent --dry-run >"$d/dry-run.diff"
    out=$(patch -s -o "$d/patched" "$d/original" <"$d/dry-run.diff" 2>&1 && cmp "$d/patched" "$d/copy" 2>&1)
    check "$name: GNU patch makes the rewrite from the dry run" "" "$out"
  fi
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

# ---- A file's own lines: its bytes into a pipe; on a terminal, its control
# characters escaped but tab (script(1) gives the run one, and turns each
# LF into CR LF on the way out).
posix_terminal() {
  local f=$dir/terminal/deployment.properties line=$' #\e]0;owned\a\xc2\x9b2J\tkept' out
  mkdir -p "$dir/terminal"
  printf '%s\n' "${line# }" deployment.javaws.jre.0.enabled=true >"$f"
  out=$(tool apply "$f" --silent --dry-run | grep '^ #')
  check "terminal: a pipe gets the file's bytes" "$line" "$out"
  if ! command -v script >/dev/null; then
    echo "skipped: a file's lines on a terminal (no script(1))"
    return
  fi
  out=$(script -qec "$(printf '%q ' "$cli" apply "$f" --silent --dry-run)" /dev/null </dev/null | tr -d '\r' | grep '^ #')
  check "terminal: a terminal gets them escaped, but tab" $' #\\x1b]0;owned\\x07\\u009b2J\tkept' "$out"
}
[ "$platform" = posix ] && posix_terminal

# ---- --all-users on POSIX: every home folder of the password database, here
# one of the test's own through nss_wrapper, so that the real getpwent (and
# getgrouplist) is what runs. As root, each home and its files belong to the
# home's account, as on a real machine: the tool does each profile with the
# account's rights, and the path down to the homes is open to every account.
is_root=no
[ "$(id -u)" = 0 ] && is_root=yes
silent='-Dsun.java2d.d3d\=false -Dsun.java2d.noddraw\=true -Dsun.java2d.ddforcevram\=true '
stale='deployment.javaws.jre.0.enabled=true
deployment.javaws.jre.0.args=-Xa'
diff_of() { # FILE: the dry run's diff of a stale file
  printf '%s\n' "--- $1" "+++ $1" '@@ -1,2 +1,2 @@' ' deployment.javaws.jre.0.enabled=true' \
    '-deployment.javaws.jre.0.args=-Xa' "+deployment.javaws.jre.0.args=-Xa ${silent% }"
}
give() { # UID:GID PATH...: as root, PATH (the links themselves, not what they point to) is the account's
  [ "$is_root" = yes ] && chown -hR "$@"
}
[ "$is_root" = yes ] && chmod 0755 "$work" "$dir"
own() { # UID: as root UID, else ours, whose are the files we make
  if [ "$is_root" = yes ]; then echo "$1"; else id -u; fi
}

posix_all_users() {
  local profiles=$dir/profiles user out rc home uid
  mkdir -p "$profiles"
  chmod 0755 "$profiles"
  # Two service accounts share a home that does not exist, one account has
  # none, and one has root's "/" (none of these has a profile). "b Zoë Блок"
  # (bob) holds blanks and characters outside Latin-1; carol has no file,
  # dave a read-only one, and eve a folder where the file should be. alice
  # keeps her file in a group she is in only through the group database.
  # root's own home is root's: it has a profile.
  {
    printf 'svc1:x:2001:2000::/nonexistent-lumaset:/bin/sh\n'
    printf 'svc2:x:2002:2000::/nonexistent-lumaset/:/bin/sh\n'
    printf 'nohome:x:2003:2000:::/bin/sh\n'
    printf 'bin:x:2004:2000::/:/bin/sh\n'
    uid=2011
    for user in alice bob carol dave eve; do
      home=$profiles/$user
      [ $user = bob ] && home="$profiles/b Zoë Блок"
      printf '%s:x:%s:2000::%s:/bin/sh\n' $user "$(own $uid)" "$home"
      uid=$((uid + 1))
    done
    printf 'root:x:%s:0::%s:/bin/sh\n' "$(own 0)" "$profiles/root"
  } >"$dir/passwd"
  printf '%s\n' 'users:x:2000:' 'staff:x:2100:alice' >"$dir/group"
  all_users() { LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD=$dir/passwd NSS_WRAPPER_GROUP=$dir/group "$cli" "$@"; }
  at() { printf '%s' "$profiles/$1/.java/deployment/deployment.properties"; }
  for user in alice "b Zoë Блок" dave eve; do mkdir -p "$(dirname "$(at "$user")")"; done
  printf '%s\n' "$stale" >"$(at alice)"
  printf '%s\n' 'deployment.javaws.jre.0.enabled=true' "deployment.javaws.jre.0.args=-Xa $silent" >"$(at "b Zoë Блок")"
  printf '%s\n' "$stale" >"$(at dave)"
  chmod 0444 "$(at dave)"
  mkdir "$(at eve)" "$profiles/carol" "$profiles/root"
  uid=2011
  for user in alice "b Zoë Блок" carol dave eve; do give $((uid++)):2000 "$profiles/$user"; done
  if [ "$is_root" = yes ]; then
    # A run as root leaves each file its owner's, and its group.
    chgrp 2100 "$(at alice)" && chmod 0640 "$(at alice)"
    chmod 0600 "$(at "b Zoë Блок")"
  else
    echo "skipped: owners kept by --all-users (needs root to give the files to other users)"
  fi
  owners() { stat -c '%u:%g %a' "$(at alice)" "$(at "b Zoë Блок")" "$(at dave)"; }
  local owners_before dave_before eve_error
  owners_before=$(owners)
  dave_before=$(md5sum <"$(at dave)")
  eve_error="lumaset-cli: $(at eve): cannot read: Is a directory"

  out=$(all_users where --all-users); rc=$?
  check "all users: where" "0 $(at alice)
$(at "b Zoë Блок")
$(at carol)
$(at dave)
$(at eve)
$(at root)" "$rc $out"
  out=$(all_users show --all-users 2>&1); rc=$?
  check "all users: show" "1 checkbox true false false $(at alice)
checkbox false true true $(at "b Zoë Блок")
missing $(at carol)
checkbox true false false $(at dave)
$eve_error
missing $(at root)" "$rc $out"
  out=$(all_users apply --all-users --silent --check 2>&1); rc=$?
  check "all users: check" "1 missing $(at carol)
$eve_error
missing $(at root)" "$rc $out"
  out=$(all_users apply --all-users --silent --dry-run 2>&1); rc=$?
  check "all users: dry run" "1 $(diff_of "$(at alice)")
missing $(at carol)
$(diff_of "$(at dave)")
$eve_error
missing $(at root)" "$rc $out"
  check "all users: check and dry run write nothing" "$stale" "$(cat "$(at alice)")"
  out=$(all_users apply --all-users --silent 2>&1); rc=$?
  check "all users: apply" "1 changed $(at alice)
unchanged $(at "b Zoë Блок")
missing $(at carol)
lumaset-cli: $(at dave): cannot rewrite: the file is read-only
$eve_error
missing $(at root)" "$rc $out"
  check "all users: alice rewritten" "checkbox false true true" "$(all_users show "$(at alice)" | tail -n 1)"
  check "all users: the read-only file is left as it is" "$dave_before" "$(md5sum <"$(at dave)")"
  check "all users: owners, groups and modes kept" "$owners_before" "$(owners)"
  check "all users: no file created" "" "$(ls -A "$profiles/carol")"
  check "all users: no temporary file left" "" "$(find "$profiles" -name '*temp*')"

  # Without the two that fail: 3 while any file would change, then 0.
  grep -v -e ^dave: -e ^eve: "$dir/passwd" >"$dir/passwd.ok" && mv "$dir/passwd.ok" "$dir/passwd"
  printf '%s\n' "$stale" >"$(at alice)"
  out=$(all_users apply --all-users --silent --check); rc=$?
  check "all users: check before" "3 missing $(at carol)
missing $(at root)" "$rc $out"
  out=$(all_users apply --all-users --d3d=false --noddraw=true --forcevram=true); rc=$?
  check "all users: apply succeeds" "0 changed $(at alice)
unchanged $(at "b Zoë Блок")
missing $(at carol)
missing $(at root)" "$rc $out"
  all_users apply --all-users --silent --check >/dev/null; rc=$?
  check "all users: check after" 0 "$rc"
  printf 'nobody:x:2000:2000::relative/home:/bin/sh\n' >"$dir/passwd"
  out=$(all_users where --all-users); rc=$?
  check "all users: a home that is no absolute path names no file" "0 " "$rc $out"
  # A home whose name holds an escape sequence and a tab: one line each, escaped.
  mkdir "$profiles/x"$'\e[1m\t'y
  give "$(own 2020):2000" "$profiles/x"$'\e[1m\t'y
  printf 'odd:x:%s:2000::%s:/bin/sh\n' "$(own 2020)" "$profiles/x"$'\e[1m\t'y >"$dir/passwd"
  out=$(all_users where --all-users; all_users show --all-users); rc=$?
  check "all users: names escaped" "0 $profiles/x\x1b[1m\x09y/.java/deployment/deployment.properties
missing $profiles/x\x1b[1m\x09y/.java/deployment/deployment.properties" "$rc $out"
  # A password database that cannot be read fails the run, not ends the list.
  chmod 0 "$dir/passwd"
  local as_other=()
  [ "$is_root" = yes ] && as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  out=$(LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD=$dir/passwd NSS_WRAPPER_GROUP=$dir/group \
    "${as_other[@]}" "$cli" where --all-users 2>&1 >/dev/null | grep -v '^NWRAP_'); rc=$?
  check "all users: the accounts cannot be listed" "lumaset-cli: cannot list the accounts: Permission denied" "$out"
}

# ---- What users put in their homes: links to root's files and folders, a
# FIFO, links of their own. Each account may read root's files but not write
# them or their folders, so its profile is refused by the system with the
# system's own error, root's files stay as they are, and the run goes on.
# The run keeps root's supplementary group 0, as root's shells have it, so
# that a switch that kept root's groups could write grouplink's folder.
posix_all_users_links() {
  local base=$dir/links account out rc uid=3001
  local homes=$base/home theirs=$base/root
  local -a accounts=(fifo own ownlink) in_group_0=()
  if [ "$is_root" = yes ]; then
    accounts=(baduid dirlink fifo filelink grouplink javalink own ownlink)
    in_group_0=(setpriv --groups=0 --)
  else
    echo "skipped: links to root's files in a home (needs root to own them and to act as the accounts)"
  fi
  mkdir -p "$homes" "$theirs"
  chmod 0755 "$base" "$homes" "$theirs"
  printf 'users:x:2000:\n' >"$base/group"
  at() { printf '%s' "$homes/$1/.java/deployment/deployment.properties"; }
  put() { # FILE MODE: a stale file
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$stale" >"$1"
    chmod "$2" "$1"
  }
  for account in "${accounts[@]}"; do
    local home=$homes/$account owner=$((uid++))
    mkdir -p "$home/.java"
    case $account in
      # No uid at all, so no home of its own (it stays root's): no line.
      baduid) owner=4294967295 && put "$(at $account)" 0644 ;;
      dirlink) put "$theirs/a/deployment.properties" 0644 && ln -s "$theirs/a" "$home/.java/deployment" ;;
      filelink) put "$theirs/b/deployment.properties" 0644 && mkdir "$home/.java/deployment" &&
        ln -s "$theirs/b/deployment.properties" "$(at $account)" ;;
      javalink) put "$theirs/c/deployment/deployment.properties" 0644 && rmdir "$home/.java" &&
        ln -s "$theirs/c" "$home/.java" ;;
      grouplink) put "$theirs/d/deployment.properties" 0664 && chmod 0775 "$theirs/d" &&
        ln -s "$theirs/d" "$home/.java/deployment" ;;
      fifo) mkdir "$home/.java/deployment" && mkfifo -m 0600 "$(at $account)" ;;
      own) put "$(at $account)" 0600 ;;
      ownlink) put "$home/settings/deployment.properties" 0640 && mkdir "$home/.java/deployment" &&
        ln -s "$home/settings/deployment.properties" "$(at $account)" ;;
    esac
    printf '%s:x:%s:2000::%s:/bin/sh\n' "$account" "$(own "$owner")" "$home" >>"$base/passwd"
    [ "$account" = baduid ] || give "$owner:2000" "$home"
  done
  all_users() {
    LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD=$base/passwd NSS_WRAPPER_GROUP=$base/group \
      timeout 20 "${in_group_0[@]}" "$cli" "$@" 2>&1
  }
  # What each command prints for an account.
  line() { # COMMAND ACCOUNT
    local f
    f=$(at "$2")
    case $1:$2 in
      *:baduid) ;;
      *:fifo) echo "lumaset-cli: $f: cannot read: not a regular file" ;;
      show:*) echo "checkbox true false false $f" ;;
      check:*) ;;
      dry-run:*) diff_of "$f" ;;
      apply:filelink) echo "lumaset-cli: $theirs/b/deployment.properties.temp.XXXXXX: cannot create temporary file: Permission denied" ;;
      apply:dirlink | apply:grouplink | apply:javalink)
        echo "lumaset-cli: $f.temp.XXXXXX: cannot create temporary file: Permission denied" ;;
      apply:*) echo "changed $f" ;;
    esac
  }
  expected() { # COMMAND: every account's lines, after the exit status (1: the FIFO)
    local a wanted=
    for a in "${accounts[@]}"; do wanted+=$(line "$1" "$a")$'\n'; done
    printf '1 %s' "$(printf '%s' "$wanted" | sed '/^$/d')"
  }
  # Every name under DIR with its owner, group and mode, and each file's bytes.
  snapshot() { (cd "$1" && find . -printf '%p %u:%g %m %l\n' | sort && find . -type f -exec md5sum {} + | sort); }
  local everything_before theirs_before kept_before
  everything_before=$(snapshot "$base")
  theirs_before=$(snapshot "$theirs")
  kept_before=$(stat -c '%u:%g %a' "$(at own)" "$homes/ownlink/settings/deployment.properties")

  out=$(all_users show --all-users); rc=$?
  check "links: show" "$(expected show)" "$rc $out"
  out=$(all_users apply --all-users --silent --check); rc=$?
  check "links: check" "$(expected check)" "$rc $out"
  out=$(all_users apply --all-users --silent --dry-run); rc=$?
  check "links: dry run" "$(expected dry-run)" "$rc $out"
  check "links: show, check and dry run write nothing" "$everything_before" "$(snapshot "$base")"
  out=$(all_users apply --all-users --silent); rc=$?
  check "links: apply" "$(expected apply)" "$rc $out"
  check "links: root's files and folders as they were, nothing beside them" "$theirs_before" "$(snapshot "$theirs")"
  check "links: no temporary file left" "" "$(find "$base" -name '*temp*')"
  check "links: the account's own files rewritten, owner, group and mode kept" "checkbox false true true
checkbox false true true
$kept_before" "$(all_users show "$(at own)" | tail -n 1)
$(all_users show "$homes/ownlink/settings/deployment.properties" | tail -n 1)
$(stat -c '%u:%g %a' "$(at own)" "$homes/ownlink/settings/deployment.properties")"
  check "links: the account's own link stays" "$homes/ownlink/settings/deployment.properties" "$(readlink "$(at ownlink)")"
  if [ "$is_root" = yes ]; then
    # Without the FIFO and baduid: root's files still would change.
    grep -v -e ^fifo: -e ^baduid: "$base/passwd" >"$base/passwd.ok" && mv "$base/passwd.ok" "$base/passwd"
    out=$(all_users apply --all-users --silent --check); rc=$?
    check "links: check after" "3 " "$rc $out"
  fi
}
# ---- A switch that fails: in a user namespace where setgroups is denied
# (unshare --map-root-user writes deny to /proc/self/setgroups), every
# profile's switch fails at its first step. Each gets its line, and the run
# goes on to the next with root's rights as they were.
posix_all_users_denied_groups() {
  local base=$dir/denied out rc
  if [ "$is_root" != yes ]; then
    echo "skipped: a switch that fails (needs root to switch at all)"
    return
  elif ! unshare --user --map-root-user true 2>/dev/null; then
    echo "skipped: a switch that fails (no user namespace here)"
    return
  fi
  # Root is the only uid the namespace maps: both accounts are uid 0, in homes of root's.
  mkdir -p "$base/one" "$base/two"
  printf '%s\n' "one:x:0:0::$base/one:/bin/sh" "two:x:0:0::$base/two:/bin/sh" >"$base/passwd"
  printf 'root:x:0:\n' >"$base/group"
  out=$(LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD=$base/passwd NSS_WRAPPER_GROUP=$base/group \
    timeout 20 unshare --user --map-root-user "$cli" show --all-users 2>&1); rc=$?
  check "denied groups: each profile its line, and the run goes on" "1 lumaset-cli: account one: cannot act with its rights: Operation not permitted
lumaset-cli: account two: cannot act with its rights: Operation not permitted" "$rc $out"
}
[ "$platform" = posix ] && posix_all_users && posix_all_users_links && posix_all_users_denied_groups

# ---- A run as root on a FILE goes only where the path's owner could go:
# with the rights of the one account other than root that owns a name on
# the way (a folder, a link, the file), and refused when two do, when an
# owner has no account, or when others may change a folder of root's on the
# way. Root's own file, in CR LF lines, is never shown and never changed.
posix_file_owner() {
  if [ "$is_root" != yes ]; then
    echo "skipped: a run as root on a FILE in other accounts' folders (needs root)"
    return
  fi
  local base=$dir/owner row name file want rc out
  local theirs=$base/root/java/deployment/deployment.properties
  mkdir -p "$(dirname "$theirs")" "$base/root/mine" "$base/alice/.java/deployment" "$base/alice/own" "$base/bob" \
    "$base/carol" "$base/sticky" "$base/shared" "$base/ghost"
  chmod 0755 "$base"
  printf '%s\r\n' '#root-only line' deployment.javaws.jre.0.enabled=true deployment.javaws.jre.0.args=-Xroot >"$theirs"
  chmod 0600 "$theirs"
  cp -p "$theirs" "$base/theirs.before"
  printf '%s\n' "$stale" >"$base/root/mine/deployment.properties"
  printf '%s\n' "$stale" >"$base/alice/own/deployment.properties"
  printf '%s\n' "$stale" >"$base/bob/deployment.properties"
  printf '%s\n' "$stale" >"$base/ghost/deployment.properties"
  chmod 0600 "$base/root/mine/deployment.properties" "$base/alice/own/deployment.properties"
  local odd=$base/alice/x$'\n'"changed "$'\e'[1m default=$base/alice/.java/deployment/deployment.properties
  ln -s "$theirs" "$default"
  ln -s "$theirs" "$odd"
  ln -s "$base/bob/deployment.properties" "$base/alice/tobob"
  ln -s "$base/root/java" "$base/carol/.java"
  ln -s "$theirs" "$base/sticky/deployment.properties"
  ln -s "$theirs" "$base/shared/deployment.properties"
  ln -s loop "$base/root/loop"
  ln -s ../alice/.java/deployment/deployment.properties "$base/root/touser"
  chown -hR 3101:2000 "$base/alice" "$base/sticky/deployment.properties"
  chown -hR 3102:2000 "$base/bob"
  chown -hR 3103:2000 "$base/carol"
  chown -R 4242:2000 "$base/ghost"
  chmod 1777 "$base/sticky"
  chgrp 2000 "$base/shared" && chmod 0775 "$base/shared"
  printf '%s\n' "alice:x:3101:2000::$base/alice:/bin/sh" "bob:x:3102:2000::$base/bob:/bin/sh" \
    "carol:x:3103:2000::$base/carol:/bin/sh" >"$base/passwd"
  printf '%s\n' 'root:x:0:' 'users:x:2000:' >"$base/group"
  as_root() { LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_PASSWD=$base/passwd NSS_WRAPPER_GROUP=$base/group timeout 20 "$cli" "$@" 2>&1; }

  # CASE|FILE|the line of each of show, --check, --dry-run and apply (exit 1)
  local denied=': cannot open: Permission denied'
  local -a refused=(
    "a user's file is a link to root's|$default|$default$denied"
    "a user's .java is a link to root's folder|$base/carol/.java/deployment/deployment.properties|$base/carol/.java/deployment/deployment.properties$denied"
    "a link of root's, by a relative path, to a user's link|$base/root/touser|$base/root/touser$denied"
    "a name with a line end and an escape sequence|$odd|$base/alice/x\\x0achanged \\x1b[1m$denied"
    "a user's link in a sticky folder of root's|$base/sticky/deployment.properties|$base/sticky/deployment.properties$denied"
    "a link in a folder of root's that a group may write|$base/shared/deployment.properties|$base/shared/deployment.properties: refused: $base/shared is a folder of root's that others may write (mode 0775, group users)"
    "a folder of a uid with no account|$base/ghost/deployment.properties|$base/ghost/deployment.properties: refused: the path passes through an entry of uid 4242, which has no account"
    "folders of two accounts|$base/alice/tobob|$base/alice/tobob: refused: the path passes through entries of alice and bob"
    "missing where others may create it|$base/sticky/later/deployment.properties|$base/sticky/later/deployment.properties: refused: $base/sticky/later does not exist, and others may create it in $base/sticky (mode 1777, group root)"
    "a link to itself|$base/root/loop|$base/root/loop: cannot check the way to it: $base/root/loop: Too many levels of symbolic links"
  )
  for row in "${refused[@]}"; do
    name=${row%%|*} row=${row#*|} file=${row%%|*} want=${row#*|}
    for command in show check dry-run apply; do
      case $command in
        show) out=$(as_root show "$file") ;;
        check) out=$(as_root apply "$file" --silent --check) ;;
        dry-run) out=$(as_root apply "$file" --silent --dry-run) ;;
        apply) out=$(as_root apply "$file" --silent) ;;
      esac
      rc=$?
      check "owner: $name: $command" "1 lumaset-cli: $want" "$rc $out"
      printf '%s\n' "$out" >>"$base/outputs"
    done
  done
  out=$(HOME=$base/alice as_root apply --silent); rc=$?
  check "owner: the default file is a link to root's" "1 lumaset-cli: $default$denied" "$rc $out"
  printf '%s\n' "$out" >>"$base/outputs"
  out=$(cli=$(realpath "$cli") && cd "$base/alice/own" && as_root show ../.java/deployment/deployment.properties); rc=$?
  check "owner: a FILE relative to a user's folder" "1 lumaset-cli: ../.java/deployment/deployment.properties$denied" "$rc $out"
  printf '%s\n' "$out" >>"$base/outputs"
  check "owner: root's file never shown" "0" "$(grep -c -e root-only -e Xroot "$base/outputs")"
  check "owner: root's file unchanged" "" "$(cmp "$base/theirs.before" "$theirs")"

  # The user's own file, and one wholly root's: rewritten, owner and mode kept.
  for file in "$base/alice/own/deployment.properties" "$base/root/mine/deployment.properties"; do
    want=$(stat -c '%u:%g %a' "$file")
    out=$(as_root apply "$file" --silent); rc=$?
    check "owner: $file" "0 changed $file
$want" "$rc $out
$(stat -c '%u:%g %a' "$file")"
    check "owner: $file rewritten" "checkbox false true true" "$(as_root show "$file" | tail -n 1)"
  done
  check "owner: nothing left beside the files" "" "$(find "$base" -name '*temp*')"
}
[ "$platform" = posix ] && posix_file_owner

# Whether strace can trace here (a container may forbid ptrace); if not,
# says that the test WHAT is skipped.
can_trace() {
  strace -qq -o /dev/null true 2>/dev/null && return 0
  echo "skipped: $1 (strace cannot trace here)"
  return 1
}

# ---- Every command reaches the file through one open: read once through it,
# and replaced in the folder held since. The system's own count, by strace.
posix_one_open() {
  can_trace "one open per command" || return 0
  local base=$work/once file args count
  file=$base/deployment.properties
  mkdir -p "$base"
  printf '%s\n' 'deployment.javaws.jre.0.enabled=true' 'deployment.javaws.jre.0.args=-Xa' >"$file"
  for args in "show" "apply --silent --check" "apply --silent --dry-run" "apply --silent"; do
    # shellcheck disable=SC2086 # ARGS are words
    strace -f -qq -e trace=open,openat,openat2,creat -o "$base/trace" "$cli" $args "$file" >/dev/null 2>&1
    count=$(grep -c -e '"deployment.properties"' -e "\"$file\"" "$base/trace")
    check "one open: $args" 1 "$count"
  done
  check "one open: apply wrote the file" "checkbox false true true" "$("$cli" show "$file" | tail -n 1)"
}
[ "$platform" = posix ] && posix_one_open

# ---- A file past the cap is refused from what its open shows, before any
# byte of it is read (the running count alone would give the same line only
# after reading 256 MiB). strace -y names each descriptor's file.
posix_size_cap() {
  can_trace "a file past the cap is not read" || return 0
  local base=$work/cap file args rc
  file=$base/deployment.properties
  mkdir -p "$base"
  truncate -s $((256 * 1024 * 1024 + 1)) "$file"
  for args in "show" "apply --silent --dry-run" "apply --silent"; do
    # shellcheck disable=SC2086 # ARGS are words
    strace -f -qq -y -e trace=read,pread64,readv,preadv,preadv2,mmap -o "$base/trace" "$cli" $args "$file" \
      >"$base/out" 2>&1
    rc=$?
    check "size cap: $args" "1 lumaset-cli: $file: cannot read: larger than 256 MiB, more than any settings file" \
      "$rc $(cat "$base/out")"
    check "size cap: $args reads none of it" 0 "$(grep -cF "<$file>" "$base/trace")"
  done
}
[ "$platform" = posix ] && posix_size_cap

# ---- A switch to an account that reports success and changes nothing (a
# preloaded library): the ids are checked before any file is touched, so the
# FILE or the profile fails with its line, and nothing changes.
posix_switch_untaken() {
  if [ "$is_root" != yes ] || [ -z "${LUMASET_SWITCH_UNTAKEN-}" ]; then
    echo "skipped: a switch that does not take (needs root, and the preload library)"
    return
  fi
  local base=$dir/untaken file args out rc
  file=$base/alice/.java/deployment/deployment.properties
  mkdir -p "$(dirname "$file")"
  chmod 0755 "$base"
  printf '%s\n' "$stale" >"$file"
  cp "$file" "$base/before"
  chown -R 3201:2000 "$base/alice"
  printf 'alice:x:3201:2000::%s:/bin/sh\n' "$base/alice" >"$base/passwd"
  printf 'users:x:2000:\n' >"$base/group"
  for args in "show $file" "apply $file --silent" "apply --all-users --silent"; do
    # shellcheck disable=SC2086 # ARGS are words
    out=$(LD_PRELOAD="libnss_wrapper.so $LUMASET_SWITCH_UNTAKEN" NSS_WRAPPER_PASSWD=$base/passwd \
      NSS_WRAPPER_GROUP=$base/group timeout 20 "$cli" $args 2>&1)
    rc=$?
    check "untaken switch: $args" \
      "1 lumaset-cli: account alice: cannot act with its rights: the switch did not take (effective uid 0, gid 0)" \
      "$rc $out"
  done
  check "untaken switch: the file unchanged" "" "$(cmp "$base/before" "$file")"
  check "untaken switch: nothing beside it" "deployment.properties" "$(ls -A "$(dirname "$file")")"
}
[ "$platform" = posix ] && posix_switch_untaken

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
