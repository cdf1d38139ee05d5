#!/usr/bin/env bash
# A catalogue of more than a thousand titles scrolled to its end in Chromium and in the
# real host: cards mounted at most, longest task, frames dropped. Uses the service on
# :8080 in test mode, or starts one.
set -euo pipefail
cd "$(dirname "$0")/.."
exec tools/desktop-session node bench/catalog_scroll.mjs
