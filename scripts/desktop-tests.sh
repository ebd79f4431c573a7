#!/usr/bin/env bash
# Runs the tests of leaving fields, messages and dialogs on a desktop: Xvfb with the openbox window
# manager, which reactivates the main window after every message box and gives the focus back to
# the widget it remembers, as a desktop does (Qt's offscreen platform does neither). The test
# programs come from build/ (made by scripts/setup.sh); they read SQLite here.
#
#   scripts/desktop-tests.sh [PROGRAM...]     PROGRAM: e.g. tests/screen/tst_desktop
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KVD_DESKTOP_INSIDE:-}" != 1 ]; then
  KVD_DESKTOP_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(tests/screen/tst_desktop tests/screen/tst_empresa tests/screen/tst_indice
                                       tests/screen/tst_datas tests/screen/tst_selecao tests/comp/tst_dateedit
                                       tests/comp/tst_lookup tests/comp/tst_picklist tests/host/tst_events
                                       tests/screen/tst_variantes tests/screen/tst_mainwindow tests/screen/tst_paint)
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# The window manager owns the screen before the first window opens.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
failed=()
for program in "${programs[@]}"; do
  if ! env -u QT_QPA_PLATFORM LANG=pt_BR.UTF-8 LC_ALL= KVD_TEST_ENGINE= QT_LOGGING_RULES='qt.qpa.*=false' \
      "build/$program" -silent; then
    failed+=("$program")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "desktop-tests.sh: failed under the window manager: ${failed[*]}" >&2
  exit 1
fi
echo "desktop-tests.sh: ${#programs[@]} programs passed under Xvfb with openbox"
