#!/usr/bin/env bash
# Builds the project (installing what it needs) and starts the application with the accounting
# depreciation report screen open, on the embedded demo database (created on the first run).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec build/host/app/ativofixo --open "$@"
