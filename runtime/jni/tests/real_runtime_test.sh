#!/usr/bin/env bash
# The archive's real main class and the JNI adapter on a real runtime:
# java -jar on the test archive, whose probe entry reports what each call of
# the runtime interface gives; compared here with the runtime's own values.
# Then the same class with a module that cannot be loaded: one clear line,
# exit code 1, and no copy left. Both runs check every JNI call (-Xcheck:jni),
# with the runtime's own lines on standard error, where a "WARNING in native
# method" (a call made with an exception pending, or without checking for
# one) fails the test.
# Usage: real_runtime_test.sh IMAGE TEST_JAR LOGO BAD_MODULE_JAR
set -u
image=$1 jar=$2 logo=$3 bad_jar=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

own() { "$image/bin/java" -XshowSettings:properties -version 2>&1 | sed -n "s/^ *$1 = //p"; }
# The folder of the test's Config.getUserHome, U+10348 in UTF-8.
home=$(printf '/home/t\360\220\215\210st/.java/deployment')
home_bytes=$(printf %s "$home" | wc -c)
checked=(-Xcheck:jni -XX:+DisplayVMOutputToStderr)

"$image/bin/java" "${checked[@]}" -Djava.io.tmpdir="$work/tmp" -jar "$jar" "$work/logo.gif" 42 >"$work/out" 2>"$work/err"
code=$?
echo "--- exit code $code, standard output:"
cat "$work/out"
echo "--- standard error:"
cat "$work/err"

failures=0
jni_warnings() {
  if grep -q 'WARNING in native method' "$work/err"; then
    echo "FAIL: the runtime warns of a JNI call (-Xcheck:jni)"
    failures=$((failures + 1))
  fi
}
jni_warnings
expect() {
  if grep -qxF -- "$1" "$work/out"; then return; fi
  echo "FAIL: no line: $1"
  failures=$((failures + 1))
}
expect "java.version=$(own java.version)"
expect "java.home=$(own java.home)"
expect "file.separator=/"
expect "no.such.property=(none)"
expect "logo=written"
expect "missing resource=-1"
expect "getUserHome=$home"
expect "getUserHome length=$home_bytes, with a small buffer $home_bytes and \"/home/t\""
grep -q '^missing class: .*ClassNotFoundException: com.sun.deploy.config.Missing' "$work/out" ||
  { echo "FAIL: a missing class is no ClassNotFoundException"; failures=$((failures + 1)); }
grep -q '^missing method: class com.sun.deploy.config.Config has no static method noSuchMethod' "$work/out" ||
  { echo "FAIL: a missing method is not named"; failures=$((failures + 1)); }
if ! cmp -s "$logo" "$work/logo.gif"; then echo "FAIL: the logo's bytes differ"; failures=$((failures + 1)); fi
if [ "$code" -ne 42 ]; then echo "FAIL: exit code $code, not 42 (exitProcess)"; failures=$((failures + 1)); fi
if grep -q "exitProcess returned" "$work/out"; then echo "FAIL: exitProcess returned"; failures=$((failures + 1)); fi
if [ -s "$work/err" ]; then echo "FAIL: standard error is not empty"; failures=$((failures + 1)); fi
# Natively the module removes its copy once loaded.
if [ -n "$(ls -A "$work/tmp")" ]; then echo "FAIL: left in the temporary folder: $(ls -A "$work/tmp")"; failures=$((failures + 1)); fi

rm -rf "$work/tmp" && mkdir "$work/tmp"
"$image/bin/java" "${checked[@]}" -Djava.io.tmpdir="$work/tmp" -jar "$bad_jar" silent >"$work/out" 2>"$work/err"
code=$?
echo "--- a module that cannot be loaded: exit code $code, standard error:"
cat "$work/err"
[ "$code" -eq 1 ] || { echo "FAIL: exit code $code, not 1"; failures=$((failures + 1)); }
jni_warnings
# HotSpot itself warns about the failed load (stack guard) before the line.
grep -v -e '^OpenJDK .* VM warning: ' -e "^It's highly recommended" "$work/err" >"$work/ours"
[ "$(wc -l <"$work/ours")" -eq 1 ] && grep -q '^Lumaset cannot run: cannot load its native module Lumaset-linux-x64.so (' "$work/ours" ||
  { echo "FAIL: not the one line for a module that cannot be loaded"; failures=$((failures + 1)); }
if [ -n "$(ls -A "$work/tmp")" ]; then echo "FAIL: left in the temporary folder: $(ls -A "$work/tmp")"; failures=$((failures + 1)); fi

[ "$failures" -eq 0 ] && echo "PASS"
exit $((failures > 0))
