#!/usr/bin/env bash
# The payload archive's real main class, as a real runtime meets it:
#  - its class-file version is 50, which a 1.6 runtime loads;
#  - it references nothing outside java16-references.txt beside this script;
#  - run on this machine (Linux, for which the archive carries no module), it
#    ends with one clear line on standard error and exit code 1, never a
#    class-loading error or a Java trace.
# Usage: real_class_test.sh JAVA JAVAP ARCHIVE
set -u
java=$1 javap=$2 archive=$3
allowed=$(dirname "$0")/java16-references.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

unzip -p "$archive" com/corvane/lumaset/Lumaset.class >"$work/Lumaset.class" || fail "no com/corvane/lumaset/Lumaset.class in $archive"
"$javap" -v "$work/Lumaset.class" >"$work/javap" || fail "javap cannot read the class"
grep -q '^ *major version: 50$' "$work/javap" || fail "class-file version: $(grep 'major version' "$work/javap")"

grep -E '^ +#[0-9]+ = (Class|Methodref|Fieldref|InterfaceMethodref) ' "$work/javap" |
  sed 's|.*// ||; s|"||g' | grep -v '^com/corvane/lumaset/Lumaset[.]' | grep -vx 'com/corvane/lumaset/Lumaset' |
  sort -u >"$work/references"
grep -v '^#' "$allowed" | sort -u >"$work/allowed"
extra=$(comm -23 "$work/references" "$work/allowed")
[ -z "$extra" ] || fail "references outside the 1.6 list:"$'\n'"$extra"

"$java" -Djava.awt.headless=true -jar "$archive" silent >"$work/out" 2>"$work/err"
code=$?
echo "java -jar $archive silent: exit code $code, standard error:"
cat "$work/err"
[ "$code" -eq 1 ] || fail "exit code $code, not 1"
[ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on standard error"
grep -qx 'Lumaset cannot run: this archive has no native module for Linux on amd64' "$work/err" ||
  fail "not the line for a system without a module"
[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
