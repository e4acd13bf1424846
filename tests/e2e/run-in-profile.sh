#!/bin/sh
# Runs tests of this build in a Wine prefix of their own whose user profile
# folder holds Cyrillic letters, with the ANSI code page 1252 (C.UTF-8).
# The prefix is made on first use and kept in the build tree; Wine names the
# profile after USER when it makes the prefix, so every call here uses the
# same USER. The caller's DISPLAY is used for the windows. The server lives
# on for ten seconds after its last program, so that a run killed from
# outside leaves none behind.
# run-in-profile.sh WINE WINESERVER PREFIX TEST_EXE GTEST_FILTER
set -eu
wine=$1 server=$2 prefix=$3 tests=$4 filter=$5
# The prefix is removed and made again below: only ever one of ours.
case $prefix in
  /*/wineprefix-*) ;;
  *) echo "not a test prefix: $prefix" >&2; exit 2 ;;
esac

export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export USER='Пользователь' LC_ALL=C.UTF-8 LANG=C.UTF-8

stop() { "$server" -k >/dev/null 2>&1 || true; }
trap stop EXIT

# A prefix that an interrupted run left half made, or that was made while no
# 32-bit program could start (it then lacks its 32-bit half for good), is
# made again: the mark is written once a 32-bit program has run in it.
if [ ! -e "$prefix/.lumaset-ready" ]; then
  stop
  rm -rf "$prefix"
  mkdir -p "$prefix"
  "$server" -p10
  "$wine" wineboot -i >/dev/null 2>&1 </dev/null
  out=$("$wine" 'C:\windows\syswow64\cmd.exe' /c echo 32-bit 2>/dev/null </dev/null) || true
  case $out in
    32-bit*) touch "$prefix/.lumaset-ready" ;;
    *) echo "no 32-bit program starts in the new prefix $prefix" >&2; exit 1 ;;
  esac
fi
if [ ! -d "$prefix/drive_c/users/$USER" ]; then
  echo "the prefix has no profile folder named $USER" >&2
  exit 1
fi

"$server" -p10 2>/dev/null || true
"$wine" wineboot >/dev/null 2>&1 </dev/null || true
LUMASET_EXPECTED_USER=$USER "$wine" "$tests" --gtest_filter="$filter"
