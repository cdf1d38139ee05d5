#!/usr/bin/env bash
# Downloads by the host's transfer engine from the local service, against curl
# fetching the same file in the same run (goal: at least 0.8x), and the engine's
# peak memory for a small and a large file (goal: flat, independent of the size).
# Usage: bench/download_throughput.sh [size in MiB, default 200]
set -euo pipefail
[ -n "${NORALUX_BENCH_TRACE:-}" ] && set -x
cd "$(dirname "$0")/.."

size_mib=${1:-200}
bin=${NORALUX_SERVICE_BIN:-build/cmake/service/noralux-service}
tool=${NORALUX_DOWNLOAD_BENCH_BIN:-build/cmake/bench/download_throughput}
port=${NORALUX_BENCH_PORT:-18091}
cache=build/bench-cache/service-media
[ -x "$tool" ] || { echo "download_throughput: build $tool first" >&2; exit 1; }
work=$(mktemp -d)
service_pid=

cleanup() {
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

if [ ! -f "$cache/.ready-v1" ]; then
  echo "generating media once into $cache ..."
  mkdir -p "$cache"
  start_service "$cache" "$work/warmup"
  kill "$service_pid" && wait "$service_pid" 2>/dev/null || true
  service_pid=
fi

api="http://127.0.0.1:$port/api/v1"
run_with() { # size in MiB; sets engine, peak and curl_speed (no subshell: the service stays ours)
  rm -rf "$work/media" "$work/data" "$work/out"
  cp -r "$cache" "$work/media"
  head -c $(($1 * 1024 * 1024)) /dev/urandom >"$work/media/clip-720.mkv"
  start_service "$work/media" "$work/data"
  local token url
  token=$(curl -sf -X POST "$api/auth/token" -H 'Content-Type: application/json' \
    -d '{"email":"demo@noralux.local","password":"noralux-demo"}' |
    node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).data.access_token))')
  url=$(curl -sf "$api/movies/shadows-of-the-city" |
    node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).data.downloads[0].qualities[0].titles[0].files[0].download_url))')
  cat "$work/media/clip-720.mkv" >/dev/null # page cache warm for both readers
  mkdir -p "$work/out"
  local engine_runs="" curl_runs="" synced_runs=""
  for round in 1 2 3; do
    rm -f "$work/out/"*
    engine_runs+="$("$tool" "$url" "$work/out/engine-$round.mkv" "Bearer $token")"$'\n'
    if [ "$(stat -c %s "$work/out/engine-$round.mkv")" != $(($1 * 1024 * 1024)) ]; then
      echo "download_throughput: the service did not serve the generated file" >&2
      exit 1
    fi
    rm -f "$work/out/"*
    curl_runs+="$(curl -sf -o "$work/out/curl-$round.mkv" -H "Authorization: Bearer $token" \
      -w '%{speed_download}' "$url")"$'\n'
    # The engine flushes its file to disk before it calls it complete; so does this peer.
    rm -f "$work/out/"*
    local started ended
    started=$(date +%s%N)
    curl -sf -o "$work/out/synced-$round.mkv" -H "Authorization: Bearer $token" "$url"
    sync "$work/out/synced-$round.mkv"
    ended=$(date +%s%N)
    synced_runs+="$(awk -v b="$(($1 * 1048576))" -v s="$started" -v e="$ended" \
      'BEGIN { printf "%.0f", b / ((e - s) / 1e9) }')"$'\n'
  done
  read -r engine peak <<<"$(printf '%s' "$engine_runs" | sort -g | tail -1)"
  curl_speed=$(printf '%s' "$curl_runs" | sort -g | tail -1)
  synced_speed=$(printf '%s' "$synced_runs" | sort -g | tail -1)
  kill "$service_pid" && wait "$service_pid" 2>/dev/null || true
  service_pid=
}

mib() { awk -v v="$1" 'BEGIN { printf "%.0f MiB/s", v / 1048576 }'; }
run_with 20
small_peak=$peak
run_with "$size_mib"
ratio=$(awk -v a="$engine" -v b="$curl_speed" 'BEGIN { printf "%.2f", a / b }')
synced_ratio=$(awk -v a="$engine" -v b="$synced_speed" 'BEGIN { printf "%.2f", a / b }')
echo "download_throughput: ${size_mib} MiB file (best of 3 each): engine $(mib "$engine"), curl $(mib "$curl_speed") (ratio $ratio), curl then fsync $(mib "$synced_speed") (ratio $synced_ratio); goal >= 0.80"
echo "download_throughput: engine peak memory: ${small_peak} KiB for 20 MiB, ${peak} KiB for ${size_mib} MiB"
