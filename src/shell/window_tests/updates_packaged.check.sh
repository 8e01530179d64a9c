# After the packaged install's test: the release server saw no request at all and the installed
# files are as the package left them, with nothing beside them.
set -euo pipefail
problems=()
[[ ! -s $tmp/requests.log ]] || problems+=("requests were made: $(tr '\n' ' ' < "$tmp/requests.log")")
(cd "$tmp/root" && sha256sum --quiet -c "$tmp/installed.sha256" > /dev/null 2>&1) ||
  problems+=("an installed file changed")
[[ $(cd "$tmp/root" && find . -type f | sort | tr '\n' ' ') == "./usr/bin/celqor ./usr/libexec/celqor/celqor-window " ]] ||
  problems+=("files left in the install: $(cd "$tmp/root" && find . -type f)")
if ((${#problems[@]})); then
  printf '%s\n' "${problems[@]}" >&2
  exit 1
fi
