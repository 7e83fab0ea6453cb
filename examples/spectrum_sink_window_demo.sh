#!/usr/bin/env bash
# Runs spectrum_sink_window on Qt's offscreen platform with a scratch home and
# runtime folder, and keeps the four pages it saves as
# build/spectrum_sink_window_<page>.png.
#   spectrum_sink_window_demo.sh SPECTRUM_SINK_WINDOW-BINARY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prog="$1"
prefix="$here/../build/spectrum_sink_window"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/spectrum_sink_window.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen "$prog" "$prefix"
