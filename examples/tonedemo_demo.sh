#!/usr/bin/env bash
# Runs tonedemo against a scratch home whose default device "hw:0,0" is an
# ALSA file device writing into a FIFO, checks two seconds of the tone that
# arrive there, then stops the program.
#   tonedemo_demo.sh TONEDEMO-BINARY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prog="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tonedemo.XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkfifo "$scratch/tone.fifo"
cat > "$scratch/.asoundrc" <<RC
pcm.!hw {
  @args [ CARD DEV SUBDEV ]
  @args.CARD { type string default "0" }
  @args.DEV { type integer default 0 }
  @args.SUBDEV { type integer default -1 }
  type file
  slave.pcm "null"
  file "$scratch/tone.fifo"
  format "raw"
}
RC
HOME="$scratch" "$prog" 2> "$scratch/stderr.txt" &
pid=$!
# The FIFO paces the program: it writes only as fast as the check reads.
if /usr/bin/python3 "$here/tonedemo_check.py" "$scratch/tone.fifo"; then
  status=0
else
  status=1
  cat "$scratch/stderr.txt" >&2
fi
exit $status
