# The update test's program installed where the user may not write, as a package installs it: the
# online update test's release server, payload and copies of the programs in $tmp/bin, with that
# folder made read-only. As root the program runs without the capabilities that override file
# permissions (setpriv drops them from the bounding set before the exec), so that it meets the
# permission bits as a user does.
source "$here/updates_online.setup.sh"
chmod 0555 "$tmp/bin"
if [[ $(id -u) -eq 0 ]]; then
  printf '#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search,-fowner "%s"\n' \
    "$tmp/bin/celqor" > "$tmp/as-a-user.sh"
  chmod +x "$tmp/as-a-user.sh"
  celqor=$tmp/as-a-user.sh
fi
printf 'const kProgram = "%s";\n' "$tmp/bin/celqor-window" >> "$tmp/prelude.js"
