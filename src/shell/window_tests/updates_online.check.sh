# After the update test: the scratch copy of the program is the served payload (installed only by
# the second, intact download), the restart ran it, and the build's programs are untouched.
set -euo pipefail
problems=()
cmp -s "$tmp/bin/celqor-window" "$tmp/serve/celqor-window-1.0.1" ||
  problems+=("the scratch program was not replaced by the payload")
[[ -x $tmp/bin/celqor-window ]] || problems+=("the installed program lost its execute permission")
cmp -s "$tmp/watched-before-install.sha256" "$tmp/scratch-original.sha256" ||
  problems+=("the refused download changed the program file")
grep -qx "progress signal seen" "$tmp/requests.log" ||
  problems+=("the page did not report the download part-way")
[[ -f $HOME/restarted-into-update ]] || problems+=("Restart Now did not run the installed update")
sha256sum --quiet -c "$tmp/build.sha256" > /dev/null 2>&1 || problems+=("a program of the build changed")
if ((${#problems[@]})); then
  printf '%s\n' "${problems[@]}" "requests: $(tr '\n' ' ' < "$tmp/requests.log" 2> /dev/null)" >&2
  exit 1
fi
