#!/usr/bin/env bash
# Cold start of the real host: process start to the entry document's load, median of
# several runs (fresh web data folders each time), and the resident memory of the
# host and its web processes right after the load.
#   bench/host_startup.sh [RUNS]     (NORALUX_HOST_BIN overrides the binary)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${NORALUX_IN_DESKTOP_SESSION:-}" ]; then exec tools/desktop-session "$0" "$@"; fi

runs=${1:-5}
bin=${NORALUX_HOST_BIN:-build/cmake/host/noralux-desktop}
[ -x "$bin" ] || { echo "no host binary at $bin" >&2; exit 1; }

# Resident kB of a process and all its descendants.
tree_rss() {
  local pid=$1 total child
  total=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  for child in $(pgrep -P "$pid" || true); do total=$((total + $(tree_rss "$child"))); done
  echo "${total:-0}"
}

times=()
memories=()
host_memories=()
for run in $(seq 1 "$runs"); do
  scratch=$(mktemp -d)
  fifo="$scratch/out"
  mkfifo "$fifo"
  start=$(date +%s%N)
  XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" NORALUX_LOAD_MARK=1 \
    "$bin" >"$fifo" 2>/dev/null &
  pid=$!
  if read -r -t 60 _ <"$fifo"; then
    end=$(date +%s%N)
    sleep 0.5 # let the web process settle after the load event
    times+=($(((end - start) / 1000000)))
    memories+=($(($(tree_rss "$pid") / 1024)))
    host_memories+=($(($(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status") / 1024)))
    echo "run $run: ${times[-1]} ms, ${memories[-1]} MiB (host process ${host_memories[-1]} MiB)" >&2
  else
    echo "run $run: no load within 60 s" >&2
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$scratch"
done
[ "${#times[@]}" -gt 0 ] || exit 1

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2))}'; }
echo "host cold start to load: median $(median "${times[@]}") ms over ${#times[@]} runs (${times[*]})"
echo "host memory after load (RSS): median $(median "${memories[@]}") MiB with its web processes, $(median "${host_memories[@]}") MiB the host process alone"
