# Shared by the window benchmarks; sourced after `here` (the repository) is set and enter_scratch
# (src/shell/window_tests/private_home.sh) has made `tmp`.

# bench_builds DEFAULT_RUNS ARGS...: reads ARGS as [--vs OTHER_BUILD] [build-dir] [runs]. Sets
# `build` (default build/release), `runs`, `builds` (the build, then OTHER_BUILD) and `fake` (the
# build's fake-target, which serves both); exits when a program is missing.
bench_builds() {
  local default_runs=$1 vs=""
  shift
  local positional=()
  while (($#)); do
    case $1 in
      --vs) vs=$2; shift 2 ;;
      -*) echo "unknown option $1" >&2; exit 2 ;;
      *) positional+=("$1"); shift ;;
    esac
  done
  build=$(realpath "${positional[0]:-$here/build/release}")
  runs=${positional[1]:-$default_runs}
  builds=("$build")
  [[ -n $vs ]] && builds+=("$(realpath "$vs")")
  fake=$build/src/testing/fake_target/fake-target
  [[ -x $fake ]] || { echo "no fake-target under $build" >&2; exit 1; }
  local b
  for b in "${builds[@]}"; do
    [[ -x $b/src/shell/celqor ]] || { echo "no shell binary under $b" >&2; exit 1; }
  done
}

# start_target NAME ARGS...: `$fake --tcp ARGS` on a loopback port, its input held open by the
# descriptor in `target_input` (closing it ends the target; else it runs until the script ends).
# Sets `endpoint` (host:port).
start_target() {
  local name=$1
  shift
  mkfifo "$tmp/$name.in"
  "$fake" --tcp "$@" < "$tmp/$name.in" > "$tmp/$name.out" &
  exec {target_input}> "$tmp/$name.in"
  for _ in $(seq 100); do [[ -s $tmp/$name.out ]] && break; sleep 0.05; done
  endpoint=$(head -n 1 "$tmp/$name.out")
  endpoint=${endpoint#tcp }
}

# connect_script ENDPOINT: the start of a page script: the page helpers and measures, then the
# window connects to the target at ENDPOINT over TCP.
connect_script() {
  cat "$here/src/shell/window_tests/page_helpers.js" "$here/tools/bench/page_measures.js"
  printf 'const kTcpEndpoint = "%s";\n' "$1"
  cat << 'JS'
buttons().find((b) => b.textContent.trim().startsWith("Target: "))?.click();
setValue(await waitFor(() => document.getElementById("target-transport")), "TCP_SOCKET");
await sleep(0);
setValue(await waitFor(() => document.getElementById("tcp-endpoint")), kTcpEndpoint);
await click("Connect TCP");
check("connected", await waitForStatus(/^Connected to TCP socket/), statusText());
JS
}
