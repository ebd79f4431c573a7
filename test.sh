#!/usr/bin/env bash
# Builds the project (installing what it needs) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cd build
ctest --output-on-failure -j"$(nproc)"
