#!/usr/bin/env bash
# Checks a Debian package made by tools/package-deb.sh:
#   tools/checks/check-package.sh DEB [AGAIN]
# - AGAIN, when given, is the same build packed once more: both must be the same bytes;
# - lintian reports no error or warning, and no hardening tag among its informational ones (run as
#   an unprivileged user in a folder of its own when started as root);
# - the package holds the installed tree (launcher, window program, desktop entry, AppStream
#   metadata, hicolor icons at their sizes), depends on the web engine's library, and its desktop
#   entry and metadata pass desktop-file-validate and `appstreamcli validate --pedantic
#   --strict` (no issue but pedantic hints); the entry's comment says more than the name;
# - unpacked into a scratch root, its launcher starts that root's window program under Xvfb, whose
#   window carries the class the desktop entry names, and the page answers a command through the
#   real bridge (the test hook, CELQOR_TEST_SCRIPT).
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/src/shell/window_tests/private_home.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'remove_scratch "$tmp"' EXIT
app_id=com.orvik.celqor

if (($# > 1)); then
  hashes=$(sha256sum "$deb" "$2")
  echo "$hashes"
  [[ $(cut -d' ' -f1 <<< "$hashes" | uniq | wc -l) -eq 1 ]] ||
    fail "two packings of one build differ"
fi

# lintian refuses nothing as root but warns against it: it reads untrusted archives, so it runs as
# nobody, on a copy in a folder of its own, when this script runs as root. It starts in that folder,
# since it cannot enter the caller's folder when that is private (root's home).
lint=(lintian --display-info --fail-on "error,warning")
lint_dir=$tmp
if [[ $(id -u) -eq 0 ]]; then
  lint_dir=$(mktemp -d)
  trap 'remove_scratch "$tmp"; rm -rf "$lint_dir"' EXIT
  cp "$deb" "$lint_dir/"
  chown -R nobody:nogroup "$lint_dir"
  lint=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$lint_dir"
    TMPDIR="$lint_dir" "${lint[@]}")
  deb_for_lint=$lint_dir/$(basename "$deb")
else
  deb_for_lint=$deb
fi
(cd "$lint_dir" && "${lint[@]}" "$deb_for_lint") > "$tmp/lintian.txt" || {
  cat "$tmp/lintian.txt"
  fail "lintian"
}
cat "$tmp/lintian.txt"
if grep -q ' hardening-' "$tmp/lintian.txt"; then
  fail "lintian: the programs lack Debian's hardening"
fi

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/celqor usr/libexec/celqor/celqor-window; do
  [[ -x $root/$file ]] || fail "$file missing or not executable"
done
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
for size in 32 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [[ $(identify -format '%wx%h' "$icon" 2> /dev/null) == "${size}x${size}" ]] ||
    fail "icon ${size}x${size}: $(identify "$icon" 2>&1)"
done
[[ -f $root/usr/share/icons/hicolor/scalable/apps/$app_id.svg ]] || fail "scalable icon missing"
dpkg-deb -f "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' || fail "Depends: $(dpkg-deb -f "$deb" Depends)"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --pedantic --strict --no-net "$metainfo" > "$tmp/appstream.txt" ||
  fail "appstreamcli: $(cat "$tmp/appstream.txt")"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(entry Icon) == "$app_id" && $(entry Exec) == celqor ]] || fail "desktop entry: $(cat "$desktop")"
[[ $(entry Comment) != *"$(entry Name)"* ]] || fail "desktop entry: the comment repeats the name"

# The installed launcher in a window: the page decodes a stream fixture through the bridge.
private_home "$tmp"
fixture=$here/testdata/stream/mixed_random.bin
{
  printf 'const kFixture = ['
  od -An -v -tu1 "$fixture" | tr -s ' \n' ',' | sed 's/^,//; s/,$//'
  printf '];\nconst kExpected = '
  cat "$here/testdata/stream/mixed_random.verify.json"
  cat << 'JS'
;
const root = document.getElementById("root");
for (let i = 0; i < 300 && !root?.firstElementChild; ++i) {
  await new Promise((resolve) => requestAnimationFrame(resolve));
}
const decoded = await window.__CELQOR__.invoke("parse_stream_bytes", { bytes: kFixture, verifyCrc: true });
return { mounted: root?.firstElementChild != null, decoded: JSON.stringify(decoded) === JSON.stringify(kExpected) };
JS
} > "$tmp/script.js"
# Inside the X session: which program runs, and the window's class, read while the page works.
cat > "$tmp/session.sh" << 'SH'
"$1" > "$2/out.json" 2> "$2/err.txt" &
pid=$!
for _ in $(seq 200); do
  xprop -name "Orvik Systems" WM_CLASS > "$2/class.txt" 2> /dev/null && break
  sleep 0.05
done
readlink "/proc/$pid/exe" > "$2/exe.txt" || true
wait "$pid"
SH
CELQOR_TEST_SCRIPT=$tmp/script.js timeout 90 xvfb-run -a -s "-screen 0 1920x1080x24" \
  bash "$tmp/session.sh" "$root/usr/bin/celqor" "$tmp" || fail "celqor exited with $?: $(cat "$tmp/err.txt")"
[[ $(tail -n 1 "$tmp/out.json") == '{"mounted":true,"decoded":true}' ]] ||
  fail "page in the installed program: $(tail -n 1 "$tmp/out.json")"
[[ $(cat "$tmp/exe.txt") == "$root/usr/libexec/celqor/celqor-window" ]] ||
  fail "the launcher ran $(cat "$tmp/exe.txt")"
wm_class=$(entry StartupWMClass)
grep -Eq "^WM_CLASS\(STRING\) = \"$wm_class\"," "$tmp/class.txt" ||
  fail "StartupWMClass=$wm_class, the window has $(cat "$tmp/class.txt")"
echo "package checks passed: $(basename "$deb")"
