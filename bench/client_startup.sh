#!/usr/bin/env bash
# Cold start of the real host to the painted home screen, and the main script's size.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tools/desktop-session node bench/client_startup.mjs
