#!/usr/bin/env bash
# Ranged media serving by the local service.
#  1. Throughput: a large media file read over loopback by curl (bearer token,
#     Range: bytes=0-) against the same file read straight from disk, in one run.
#  2. Fairness: latency of a catalogue call while 50 readers pull byte ranges.
# Usage: bench/service_ranges.sh [size in MiB, default 512]
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-512}
bin=${NORALUX_SERVICE_BIN:-build/cmake/service/noralux-service}
[ -x "$bin" ] || bin=build/service-dev/service/noralux-service
port=${NORALUX_BENCH_PORT:-18090}
readers=${NORALUX_BENCH_READERS:-50}
cache=build/bench-cache/service-media
work=$(mktemp -d)
service_pid=
reader_pids=()

cleanup() {
  touch "$work/stop"
  for pid in "${reader_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_service() { # media dir, data dir
  "$bin" --port "$port" --media "$1" --data "$2" >"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 900); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/api/v1/access-policy" && return 0
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "service did not start:" >&2
  cat "$work/service.log" >&2
  exit 1
}
stop_service() {
  kill "$service_pid" && wait "$service_pid" 2>/dev/null || true
  service_pid=
}

# Generated clips are made once and kept; the large file replaces one clip in a copy.
if [ ! -f "$cache/.ready-v1" ]; then
  echo "generating media once into $cache ..."
  mkdir -p "$cache"
  start_service "$cache" "$work/warmup"
  stop_service
fi
cp -r "$cache" "$work/media"
big="$work/media/clip-720.mkv"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$big"
start_service "$work/media" "$work/data"

api="http://127.0.0.1:$port/api/v1"
token=$(curl -sf -X POST "$api/auth/token" -H 'Content-Type: application/json' \
  -d '{"email":"demo@noralux.local","password":"noralux-demo"}' |
  node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).data.access_token))')
url=$(curl -sf "$api/movies/shadows-of-the-city" |
  node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).data.downloads[0].qualities[0].titles[0].files[0].download_url))')
case "$url" in *.mkv) ;; *) echo "unexpected media address $url" >&2; exit 1 ;; esac

# Warm the page cache so both reads come from memory, then take the best of three each.
cat "$big" >/dev/null
best() { sort -g | tail -1; }
disk=$(for _ in 1 2 3; do
  start=$(date +%s%N); cat "$big" >/dev/null; end=$(date +%s%N)
  echo "$(( size_mib * 1024 * 1024 )) $start $end" | awk '{printf "%.0f\n", $1 / (($3 - $2) / 1e9)}'
done | best)
loop=$(for _ in 1 2 3; do
  curl -sf -o /dev/null -H "Authorization: Bearer $token" -H 'Range: bytes=0-' \
    -w '%{speed_download}\n' "$url"
done | best)
ratio=$(awk -v a="$loop" -v b="$disk" 'BEGIN { printf "%.2f", a / b }')
mib() { awk -v v="$1" 'BEGIN { printf "%.0f MiB/s", v / 1048576 }'; }
echo "service_ranges: ${size_mib} MiB file: disk $(mib "$disk"), loopback curl $(mib "$loop"), ratio $ratio"

# API latency alone, then with readers pulling 4 MiB ranges at random offsets.
latencies() {
  for _ in $(seq 1 25); do
    curl -sf -o /dev/null -w '%{time_total}\n' "$api/movies?per_page=20&sort=-imdb_rating"
  done | sort -g | awk '{ a[NR] = $1 } END { printf "median %.1f ms, max %.1f ms", a[int((NR + 1) / 2)] * 1000, a[NR] * 1000 }'
}
idle=$(latencies)
chunks=$((size_mib / 4))
for i in $(seq 1 "$readers"); do
  (
    while [ ! -e "$work/stop" ]; do
      first=$(((RANDOM * 32768 + RANDOM) % chunks * 4194304))
      curl -s -o /dev/null -H "Authorization: Bearer $token" \
        -H "Range: bytes=$first-$((first + 4194303))" "$url" || true
    done
  ) &
  reader_pids+=($!)
done
sleep 2
busy=$(latencies)
touch "$work/stop"
for pid in "${reader_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
reader_pids=()
echo "service_ranges: catalogue call alone: $idle"
echo "service_ranges: catalogue call with $readers range readers: $busy"
