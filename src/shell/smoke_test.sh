#!/usr/bin/env bash
# Smoke test of the desktop shell: the real binary in a real window under Xvfb. The test hook
# (CELQOR_TEST_SCRIPT) runs smoke_script.js in the embedded page through the real bridge; this
# script then checks its record, the window's size, title and icon, the screenshot, the download,
# the exit status without a display, and that closing the window ends the process at once.
#
# WebKitGTK runs here as root with no sandbox setting and no GPU: nothing extra is needed.
set -euo pipefail
celqor=$1 script=$2
testdata=$(cd "$(dirname "$0")/../../testdata" && pwd)
source "$(dirname "$0")/window_tests/private_home.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
enter_scratch
printf 'already here\n' > "$HOME/Downloads/smoke export.csv"
printf 'PROF' > "$tmp/picked.bin"

# Without a display the program stops with status 101 and says why.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$celqor" > "$tmp/nodisplay.out" 2> "$tmp/nodisplay.err"
rc=$?
set -e
[[ $rc -eq 101 ]] || fail "no display: exit status $rc, expected 101"
grep -q "error while running Celqor application: cannot open display" "$tmp/nodisplay.err" ||
  fail "no display: stderr was: $(cat "$tmp/nodisplay.err")"

fixture=$testdata/stream/mixed_random.bin
{
  printf 'const kFixture = ['
  od -An -v -tu1 "$fixture" | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
  printf '];\nconst kFixtureExpected = '
  cat "$testdata/stream/mixed_random.verify.json"
  printf ';\nconst kPickedPath = "%s";\n' "$tmp/picked.bin"
  cat "$script"
} > "$tmp/script.js"

# Closing the window ends the process at once (status 0) even with a command still running.
CELQOR_TEST_SCRIPT=$(dirname "$script")/smoke_close.js \
  timeout 60 xvfb-run -a "$celqor" > "$tmp/close.out" 2> "$tmp/close.err" ||
  fail "closing the window: exit status $?: $(cat "$tmp/close.err")"
[[ ! -s $tmp/close.out ]] || fail "closing the window: printed $(cat "$tmp/close.out")"

# Inside the X session: start the program and, while its page runs the script, read the window's
# title and size hints from the X server.
cat > "$tmp/session.sh" <<'SH'
"$1" > "$2/out.json" 2> "$2/err.txt" &
pid=$!
# GTK sets the size hints a moment after the window appears: poll until they are there.
for _ in $(seq 200); do
  xprop -name "Orvik Systems" WM_NAME WM_NORMAL_HINTS _NET_WM_ICON > "$2/xprop.txt" 2> /dev/null &&
    grep -q "minimum size" "$2/xprop.txt" && break
  sleep 0.05
done
wait "$pid"
SH
CELQOR_TEST_SCRIPT=$tmp/script.js CELQOR_TEST_SCREENSHOT=$tmp/shot.png CELQOR_TEST_PICK=$tmp/picked.bin \
  timeout 90 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$tmp/session.sh" "$celqor" "$tmp" ||
  fail "celqor exited with $?: $(cat "$tmp/err.txt")"

# The window "main": its title, and a minimum size the window manager must keep.
grep -Eq 'WM_NAME\((UTF8_)?STRING\) = "Orvik Systems"$' "$tmp/xprop.txt" ||
  fail "window title: $(cat "$tmp/xprop.txt" 2>/dev/null)"
grep -q "program specified minimum size: 1100 by 720" "$tmp/xprop.txt" ||
  fail "window minimum size: $(head -n 5 "$tmp/xprop.txt")"
grep -q "Icon (32 x 32)" "$tmp/xprop.txt" || fail "window icon: $(head -n 5 "$tmp/xprop.txt")"

result=$(tail -n 1 "$tmp/out.json")
expected='{"failures":[],"window":{"width":1480,"height":920},"title":"Celqor — Real-Time Embedded Observability & WCET Analyzer"}'
[[ $result == "$expected" ]] || fail "page checks: $result"

# The screenshot is the window's page, 1480 x 920, and not blank (one colour).
read -r width height colours < <(identify -format '%w %h %k\n' "$tmp/shot.png")
[[ $width == 1480 && $height == 920 ]] || fail "screenshot is ${width}x${height}"
(( colours > 8 )) || fail "screenshot looks blank ($colours colours)"

# The export landed under a safe, new name; the existing file was not touched.
[[ $(cat "$HOME/Downloads/smoke export.csv") == "already here" ]] || fail "existing file overwritten"
[[ -f "$HOME/Downloads/smoke export (1).csv" ]] || fail "download missing: $(ls "$HOME/Downloads")"
[[ $(cat "$HOME/Downloads/smoke export (1).csv") == $'function,calls\nmain,1' ]] ||
  fail "download content: $(cat "$HOME/Downloads/smoke export (1).csv")"
[[ $(cat "$HOME/Downloads/smoke data.csv" 2>/dev/null) == $'function,calls\nmain,2' ]] ||
  fail "data: download from the main frame: $(ls "$HOME/Downloads")"
# Nothing a frame inside the page was sent to was saved.
[[ $(ls "$HOME/Downloads" | sort | tr '\n' '|') == 'smoke data.csv|smoke export (1).csv|smoke export.csv|' ]] ||
  fail "unexpected files in the download directory: $(ls "$HOME/Downloads")"
echo "shell smoke test passed"
