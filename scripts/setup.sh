#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing), configures and builds it with GCC
# into build/ (with KVD_WARNINGS_AS_ERRORS=ON in the environment, any warning fails the build).
# Clang and its sanitizer and fuzzer run-times come along for scripts/sanitize.sh.
# With --servers it also installs the PostgreSQL and Firebird servers that the tests run against.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ clang libclang-rt-14-dev pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
          libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-ibase qt6-translations-l10n
          libhpdf-dev zlib1g-dev libxlsxwriter-dev libpq-dev libsqlite3-dev sqlite3 fonts-liberation poppler-utils unzip xvfb xauth
          openbox x11-utils)
if [ "${1:-}" = "--servers" ]; then
  packages+=(postgresql firebird3.0-server firebird3.0-utils)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Instalando pacotes: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -z "${KVD_WARNINGS_AS_ERRORS:-}" ] || options+=(-DKVD_WARNINGS_AS_ERRORS="$KVD_WARNINGS_AS_ERRORS")
cmake -S . -B build "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)"
