#!/usr/bin/env bash
# Packs the installed tree of a built build directory into one Debian package:
#   tools/package-deb.sh BUILD_DIR OUT_DIR   writes OUT_DIR/celqor_<version>_<arch>.deb, prints its path
# The tree is what `cmake --install BUILD_DIR --prefix /usr` installs, stripped. The control file
# comes from config/linux/control and config/linux/changelog; the version is the product's (which
# configure checks the changelog starts with), the architecture dpkg's, and the run-time
# dependencies are found in the programs themselves (dpkg-shlibdeps). Nothing is fetched.
# Reproducible: every time in the package is SOURCE_DATE_EPOCH, by default the changelog's date, so
# that packing one build twice gives the same bytes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
fail() { echo "package-deb: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "$build is not a configured build directory"
arch=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$here/config/linux/changelog" \
  -S Timestamp)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/root
DESTDIR=$stage cmake --install "$build" --prefix /usr > /dev/null
programs=("$stage/usr/bin/celqor" "$stage/usr/libexec/celqor/celqor-window")
for program in "${programs[@]}"; do
  [[ -x $program ]] || fail "${program#"$stage"} is not installed (is the desktop shell built?)"
  # As Debian's own packages are stripped: symbols, the compiler's notes and its version comment.
  strip --remove-section=.comment --remove-section=.note "$program"
done
# Debian's modes, whatever the umask: directories and programs 0755, everything else 0644.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "${programs[@]}"

mkdir -p "$work/debian" "$stage/DEBIAN"
cp "$here/config/linux/control" "$work/debian/control"
cp "$here/config/linux/changelog" "$work/debian/changelog"
(
  cd "$work"
  dpkg-shlibdeps -Tdebian/substvars "${programs[@]/#/-e}" 2> shlibdeps.err ||
    fail "dpkg-shlibdeps: $(cat shlibdeps.err)"
  dpkg-gencontrol -pcelqor -v"$version" -Tdebian/substvars -fdebian/files -P"$stage"
)
grep -q '^Depends: .*libc6' "$stage/DEBIAN/control" || fail "no run-time dependencies found"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"

# The files' own times are those of the build and of the checkout; dpkg-deb only lowers later ones.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/celqor_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" > /dev/null
echo "$deb"
