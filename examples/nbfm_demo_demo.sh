#!/usr/bin/env bash
# No FunCube Dongle is attached here: shows nbfm_demo's command line, which
# it prints (returning -1) without touching any device.
#   nbfm_demo_demo.sh NBFM_DEMO-BINARY
set -uo pipefail
"$1" --help
status=$?
if [ "$status" -ne 255 ]; then
  echo "nbfm_demo --help returned $status, not -1" >&2
  exit 1
fi
