#!/usr/bin/env bash
# Builds the project (installing what it needs), starts throwaway PostgreSQL and Firebird servers on
# the loopback address, and runs the whole test suite against SQLite and both servers, and the tests
# of exits, messages and dialogs again under Xvfb with a window manager; then builds
# it again with Clang under AddressSanitizer and UndefinedBehaviorSanitizer, runs the suite there
# on SQLite, and runs each fuzz target for $KVD_FUZZ_SECONDS seconds (default 30).
set -euo pipefail
cd "$(dirname "$0")"
started=$SECONDS
step() { # NAME COMMAND...: runs the step and says how long it took
  local name=$1 from=$SECONDS
  shift
  echo "==> $name"
  "$@"
  echo "==> $name: $((SECONDS - from)) s"
}
gcc_tests() {
  # shellcheck disable=SC1090
  (. "$(scripts/services.sh env)" && cd build && ctest --output-on-failure -j"$(nproc)")
}

step "build (GCC)" scripts/setup.sh --servers
step "servers" scripts/services.sh start
root=$PWD
trap '"$root"/scripts/services.sh stop >/dev/null 2>&1 || true' EXIT
step "tests (GCC, SQLite and servers)" gcc_tests
scripts/services.sh stop >/dev/null
trap - EXIT
step "tests on a desktop (Xvfb with a window manager)" scripts/desktop-tests.sh
step "build and tests (Clang, sanitizers, SQLite)" scripts/sanitize.sh
step "fuzz targets" scripts/fuzz.sh "${KVD_FUZZ_SECONDS:-30}"
echo "==> all passed in $((SECONDS - started)) s"
