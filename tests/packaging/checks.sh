# Checks for the packaging tests, sourced by each: a failed check is printed
# and counted, and finish fails the test when any check failed.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_eq WHAT ACTUAL EXPECTED
expect_eq() { [[ "$2" == "$3" ]] || fail "$1: expected [$3], got [$2]"; }
# expect_has WHAT TEXT PART / expect_lacks WHAT TEXT PART
expect_has() { [[ "$2" == *"$3"* ]] || fail "$1: no [$3] in [$2]"; }
expect_lacks() { [[ "$2" != *"$3"* ]] || fail "$1: [$3] in [$2]"; }
# expect_file WHAT PATH: a regular file
expect_file() { [[ -f "$2" ]] || fail "$1: no file $2"; }
finish() {
  if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "every check passed"
}
