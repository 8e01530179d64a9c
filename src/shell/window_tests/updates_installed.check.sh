# After the refused install: the program file and its folder are as they were, and the payload
# was never requested.
set -euo pipefail
chmod 0755 "$tmp/bin"
problems=()
[[ $(sha256sum < "$tmp/bin/celqor-window" | cut -d' ' -f1) == $(cat "$tmp/scratch-original.sha256") ]] ||
  problems+=("the program file changed")
[[ $(ls -A "$tmp/bin" | tr '\n' ' ') == "celqor celqor-window " ]] ||
  problems+=("files left beside the program: $(ls -A "$tmp/bin")")
! grep -q "GET /celqor-window" "$tmp/requests.log" || problems+=("the payload was downloaded")
if ((${#problems[@]})); then
  printf '%s\n' "${problems[@]}" >&2
  exit 1
fi
