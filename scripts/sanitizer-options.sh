# Sourced by sanitize.sh and fuzz.sh: the run-time options of the sanitizer
# builds. The checked-in suppression files are for reports from
# uninstrumented system libraries only.
#   korvale_sanitizer_options [REPORT_DIR]
# With REPORT_DIR, reports go to files there (REPORT_DIR/report.PID) instead
# of stderr: the test suites also run our programs as child processes, whose
# stderr the tests capture, and a report must not hide in it.
korvale_sanitizer_options() {
  local supp
  supp="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/sanitizers"
  local log=""
  [[ -n "${1:-}" ]] && log=":log_path='$1/report'"
  export ASAN_OPTIONS="suppressions='$supp/asan.supp':detect_leaks=1$log"
  export LSAN_OPTIONS="suppressions='$supp/lsan.supp'"
  export UBSAN_OPTIONS="suppressions='$supp/ubsan.supp':print_stacktrace=1$log"
}
