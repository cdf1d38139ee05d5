#!/usr/bin/env bash
# Live television in the real host: channel card to first frame, and the web process's
# memory after one and five minutes of live playback. Uses the service on :8080 or
# starts one.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tools/desktop-session node bench/live_playback.mjs
