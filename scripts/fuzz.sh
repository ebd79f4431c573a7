#!/usr/bin/env bash
# Runs the fuzz targets of build-asan/ (made by scripts/sanitize.sh) side by side, each for the
# given number of seconds (default 30), from its seed corpus in fuzz/corpus/<name>/ and with the
# tokens of fuzz/<name>.dict when there is one. The inputs each run finds are kept in
# build-asan/fuzz/found/<name>/ for the next run; an input that makes a target fail is written to
# build-asan/fuzz/artifacts/ and fails the script.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]     NAME: keylist, date, report, index (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
[ $# -eq 0 ] || shift
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do
    names+=("$(basename "$dir")")
  done
fi
# shellcheck disable=SC1091
. scripts/sanitizer-env.sh
out=build-asan/fuzz
mkdir -p "$out/artifacts"
pids=()
for name in "${names[@]}"; do
  program=$out/fuzz_$name
  [ -x "$program" ] || { echo "fuzz.sh: $program is not built; run scripts/sanitize.sh" >&2; exit 1; }
  mkdir -p "$out/found/$name"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$out/artifacts/$name-")
  [ ! -f "fuzz/$name.dict" ] || options+=(-dict="fuzz/$name.dict")
  "$program" "${options[@]}" "$out/found/$name" "fuzz/corpus/$name" >"$out/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$') runs in ${seconds} s, no fault"
  else
    failed=1
    echo "fuzz $name: FAULT (log: $out/$name.log)" >&2
    grep -v '^"\|^#\|^INFO\|NEW_FUNC' "$out/$name.log" | tail -n 40 >&2
  fi
done
exit $failed
