# A policy file of the user's own: a channel other than the default and a last check time beyond
# 2^53 (the largest unsigned 64-bit value), in the layout the back end writes.
policy_dir=$XDG_CONFIG_HOME/com.orvik.celqor
mkdir -p "$policy_dir"
printf '{\n  "mode": "manual",\n  "channel": "beta-ring",\n  "custom_endpoint": null,\n  "last_check_epoch": 18446744073709551615\n}' \
  > "$policy_dir/update_policy.json"
# The check goes to the build's endpoint through a proxy on a closed loopback port: it fails at once
# and never leaves the machine.
export https_proxy=http://127.0.0.1:9 http_proxy=http://127.0.0.1:9 no_proxy=
