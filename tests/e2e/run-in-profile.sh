#!/bin/sh
# Runs tests of this build in a Wine prefix of their own whose user profile
# folder holds Cyrillic letters, with the ANSI code page 1252 (C.UTF-8).
# The prefix is made on first use, like every test prefix (scripts/wine-prefix),
# and kept in the build tree; Wine names the profile after USER when it makes
# the prefix, so every call here uses the same USER. The caller's DISPLAY is
# used for the windows. The server lives on for ten seconds after its last
# program, so that a run killed from outside leaves none behind.
# run-in-profile.sh WINE_PREFIX_SH WINE WINESERVER PREFIX TEST_EXE GTEST_FILTER
set -eu
env_file=$1 prefix=$4 tests=$5 filter=$6
# A prefix of its own, never the suite's: its profile is named differently.
case $prefix in
  /*/wineprefix-*) ;;
  *) echo "not a test prefix: $prefix" >&2; exit 2 ;;
esac

# shellcheck source=scripts/wine-prefix
. "$env_file"
WINE_LOADER=$2 WINE_SERVER=$3
wine_env_vars "$prefix"
export USER='Пользователь' LC_ALL=C.UTF-8 LANG=C.UTF-8

trap wine_env_kill_server EXIT

wine_env_prepare -p10 || exit 2
if [ ! -e "$prefix/$WINE_ENV_MARK" ]; then
  echo "no 32-bit program starts in the new prefix $prefix" >&2
  exit 1
fi
if [ ! -d "$prefix/drive_c/users/$USER" ]; then
  echo "the prefix has no profile folder named $USER" >&2
  exit 1
fi

LUMASET_EXPECTED_USER=$USER "$WINE_LOADER" "$tests" --gtest_filter="$filter"
