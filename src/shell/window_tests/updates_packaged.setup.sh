# The update test's program unpacked as its Debian package lays it out (usr/bin/celqor starting
# usr/libexec/celqor/celqor-window) and listed by a dpkg database the test's program reads in place
# of the system's, with the online update test's release server. Nothing drops the rights of the
# run: as root the program may write every file of the install, and the updater must still leave
# them to the package manager.
source "$here/updates_online.setup.sh"
root=$tmp/root
mkdir -p "$root/usr/bin" "$root/usr/libexec/celqor"
cp "$tmp/bin/celqor" "$root/usr/bin/celqor"
cp "$tmp/bin/celqor-window" "$root/usr/libexec/celqor/celqor-window"
printf '%s\n' /. "$root/usr" "$root/usr/bin" "$root/usr/bin/celqor" "$root/usr/libexec" \
  "$root/usr/libexec/celqor" "$root/usr/libexec/celqor/celqor-window" \
  > "$CELQOR_UPDATE_TEST_PACKAGE_DATABASE/info/celqor.list"
(cd "$root" && find . -type f -exec sha256sum {} +) > "$tmp/installed.sha256"
celqor=$root/usr/bin/celqor
