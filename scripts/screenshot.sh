#!/usr/bin/env bash
# Makes docs/screen.png: the application under Xvfb with the screen open, on a fresh demo database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
data_home=$(mktemp -d)
trap 'rm -rf "$data_home"' EXIT
mkdir -p docs
XDG_DATA_HOME="$data_home" xvfb-run -a -s "-screen 0 1280x900x24" \
  build/host/app/ativofixo --screenshot docs/screen.png
