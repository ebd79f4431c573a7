#!/usr/bin/env bash
# Builds the project with Clang under AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (the fuzz targets of fuzz/ included) and runs the test suite there on SQLite; the
# server variants are left to the normal build. Expects the packages of scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVD_SANITIZE=address,undefined -DKVD_FUZZ=ON)
[ -z "${KVD_WARNINGS_AS_ERRORS:-}" ] || options+=(-DKVD_WARNINGS_AS_ERRORS="$KVD_WARNINGS_AS_ERRORS")
CC=clang CXX=clang++ cmake -S . -B build-asan "${options[@]}" >/dev/null
cmake --build build-asan -j"$(nproc)"

# shellcheck disable=SC1091
. scripts/sanitizer-env.sh
cd build-asan
env -u KVD_TEST_PG_URL -u KVD_TEST_PG_ADMIN_URL -u KVD_TEST_FB_URL -u KVD_TEST_FB_ADMIN_URL \
  ctest --output-on-failure -j"$(nproc)"
