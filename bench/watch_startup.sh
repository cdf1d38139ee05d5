#!/usr/bin/env bash
# Start of playback and a seek in the real host: through the media relay against the
# same 720p MP4 from a plain loopback address. Needs port 8080 free.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tools/desktop-session node bench/watch_startup.mjs
