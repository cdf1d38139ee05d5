#!/usr/bin/env bash
# Matroska through the desktop media adapter: the segment step's remux against
# `ffmpeg -c copy` of the same file; in the real host, press on "تماشا" to the first
# frame and a 5-minute seek against the same film as MP4 through the relay, and memory
# over ten minutes of playback. The host part needs port 8080 free.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tools/desktop-session npx vitest run --config bench/matroska_playback.vitest.config.ts
