#!/usr/bin/env bash
# Native HTTP transport against the web view's own fetch() on one loopback URL,
# 256 MiB each, in one run of the real host. Needs port 8080 free.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tools/desktop-session node bench/transport_throughput.mjs
