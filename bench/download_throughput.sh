#!/usr/bin/env bash
# Downloads by the host's transfer engine from the local service, against curl
# fetching the same file in the same run (goal: at least 0.8x), and the engine's
# peak memory for a small and a large file (goal: flat, independent of the size).
# Usage: bench/download_throughput.sh [size in MiB, default 200]
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-200}
bin=${NORALUX_SERVICE_BIN:-build/cmake/service/noralux-service}
tool=${NORALUX_DOWNLOAD_BENCH_BIN:-build/cmake/bench/download_throughput}
port=${NORALUX_BENCH_PORT:-18091}
cache=build/bench-cache/service-media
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
run_with() { # size in MiB -> "engine_Bps engine_peak_kib curl_Bps"
  kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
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
  local engine="" curl_speed=""
  for round in 1 2 3; do
    rm -f "$work/out/"*
    engine+="$("$tool" "$url" "$work/out/engine-$round.mkv" "Bearer $token")"$'\n'
    rm -f "$work/out/"*
    curl_speed+="$(curl -sf -o "$work/out/curl-$round.mkv" -H "Authorization: Bearer $token" \
      -w '%{speed_download}' "$url")"$'\n'
  done
  local best_engine best_curl
  best_engine=$(printf '%s' "$engine" | sort -g | tail -1)
  best_curl=$(printf '%s' "$curl_speed" | sort -g | tail -1)
  echo "$best_engine $best_curl"
}

mib() { awk -v v="$1" 'BEGIN { printf "%.0f MiB/s", v / 1048576 }'; }
read -r engine peak curl_speed <<<"$(run_with "$size_mib")"
read -r _ small_peak _ <<<"$(run_with 20)"
ratio=$(awk -v a="$engine" -v b="$curl_speed" 'BEGIN { printf "%.2f", a / b }')
echo "download_throughput: ${size_mib} MiB file: engine $(mib "$engine"), curl $(mib "$curl_speed"), ratio $ratio (goal >= 0.80)"
echo "download_throughput: engine peak memory: ${small_peak} KiB for 20 MiB, ${peak} KiB for ${size_mib} MiB"
