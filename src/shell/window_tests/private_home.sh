# shellcheck shell=bash
# Sourced by the scripts that run the real window (tests and benchmarks).

# private_home DIR: a private home under the scratch directory DIR, so configuration, web view data
# and downloads stay inside it; downloads go to $HOME/Downloads. There is no session bus: GTK's
# settings are kept in memory.
private_home() {
  export HOME=$1/home XDG_CONFIG_HOME=$1/home/.config XDG_DATA_HOME=$1/home/.local/share \
    XDG_CACHE_HOME=$1/home/.cache GSETTINGS_BACKEND=memory
  mkdir -p "$HOME/Downloads" "$XDG_CONFIG_HOME"
  printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' > "$XDG_CONFIG_HOME/user-dirs.dirs"
}

# remove_scratch DIR: removes DIR, trying again for a moment: the web engine's helper processes may
# still be writing their caches just after the program exits.
remove_scratch() {
  for _ in 1 2 3 4 5; do rm -rf "$1" 2> /dev/null && break; sleep 0.2; done
}

# enter_scratch: a new scratch directory in $tmp with a private home in it; when the script exits,
# the background jobs it left running are stopped and the directory is removed.
enter_scratch() {
  tmp=$(mktemp -d)
  trap 'jobs -p | xargs -r kill 2> /dev/null || true; remove_scratch "$tmp"' EXIT
  private_home "$tmp"
}
