#!/usr/bin/env bash
# Runs time_sink_window on Qt's offscreen platform with a scratch home and
# runtime folder, and keeps the window it saves as build/time_sink_window.png.
#   time_sink_window_demo.sh TIME_SINK_WINDOW-BINARY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prog="$1"
out="$here/../build/time_sink_window.png"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/time_sink_window.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen "$prog" "$out"
echo "saved $out"
