# After the policy test: the mode card wrote the stored channel and last check time back with all
# their digits.
set -euo pipefail
file=$HOME/.config/com.orvik.celqor/update_policy.json
expected=$(printf '{\n  "mode": "off",\n  "channel": "beta-ring",\n  "custom_endpoint": null,\n  "last_check_epoch": 18446744073709551615\n}')
if [[ $(cat "$file") != "$expected" ]]; then
  printf 'the policy file reads:\n%s\n' "$(cat "$file")" >&2
  exit 1
fi
