#!/usr/bin/env bash
# Builds the project (installing what it needs), starts throwaway PostgreSQL and Firebird servers on
# the loopback address, and runs the whole test suite against SQLite and both servers.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --servers
scripts/services.sh start
root=$PWD
trap '"$root"/scripts/services.sh stop >/dev/null 2>&1 || true' EXIT
# shellcheck disable=SC1090
. "$(scripts/services.sh env)"
cd build
ctest --output-on-failure -j"$(nproc)"
