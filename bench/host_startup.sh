#!/usr/bin/env bash
# Start-up of the real host against a bare web view in the same run: the time to the
# painted home screen with data and the memory at that moment, each as a ratio to the
# bare view's load of a trivial page (bench/host_startup.mjs).
#   bench/host_startup.sh [RUNS]   (NORALUX_HOST_BIN and NORALUX_BARE_BIN override the binaries)
set -euo pipefail
cd "$(dirname "$0")/.."
BENCH_RUNS=${1:-${BENCH_RUNS:-5}} exec tools/desktop-session node bench/host_startup.mjs
