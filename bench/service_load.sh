#!/usr/bin/env bash
# The local service under 200 concurrent clients for 60 s: catalogue calls, ranged media
# reads and live playlists, every answer checked; requests, failures and p50/p99 latency.
# Environment: BENCH_CLIENTS, BENCH_SECONDS, BENCH_PORT, NORALUX_SERVICE_BIN.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${NORALUX_SERVICE_BIN:-}" ] && [ ! -x build/cmake/service/noralux-service ]; then
  export NORALUX_SERVICE_BIN=build/service-dev/service/noralux-service
fi
exec node bench/service_load.mjs
