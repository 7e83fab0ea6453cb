#!/usr/bin/env bash
# No FunCube Dongle is attached here. Shows nbfm_demo's command line, which
# it prints (returning -1) without touching any device; then, where the
# tests' emulated dongle is built, runs the receiver on it: the emulation
# preloaded in place of hidapi, I/Q of a 1 kHz tone at 5 kHz deviation from
# an ALSA file device as "hw:1", and the sound into a FIFO-paced file device
# as the default output "hw:0,0". Prints the commands the dongle got and the
# tone's frequency and level, then stops the program.
#   nbfm_demo_demo.sh NBFM_DEMO-BINARY
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prog="$1"
"$prog" --help
status=$?
if [ "$status" -ne 255 ]; then
  echo "nbfm_demo --help returned $status, not -1" >&2
  exit 1
fi
fake="$(cd "$(dirname "$prog")/.." && pwd)/sx-fcd/libsigmill-fcd-fakehid.so"
if [ ! -e "$fake" ]; then
  echo "(the emulated dongle is not built: skipping the receiver run)"
  exit 0
fi
scratch="$(mktemp -d "${TMPDIR:-/tmp}/nbfm_demo.XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
/usr/bin/python3 "$here/../sx-fcd/tests/oracles/nbfm.py" "$scratch" gen iq.raw 192000 96000 1000 5000 0.5 || exit 1
mkfifo "$scratch/hw0.raw"
cat > "$scratch/.asoundrc" <<RC
pcm.!hw {
  @args [ CARD DEV SUBDEV ]
  @args.CARD { type string default "0" }
  @args.DEV { type integer default 0 }
  @args.SUBDEV { type integer default -1 }
  type file
  slave.pcm "null"
  file { @func concat strings [ "$scratch/hw" \$CARD ".raw" ] }
  infile "$scratch/iq.raw"
  format "raw"
}
RC
HOME="$scratch" LD_PRELOAD="$fake" SX_FAKE_HID_LOG="$scratch/hid.log" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$prog" 2> "$scratch/stderr.txt" &
pid=$!
# The FIFO paces the program: it writes only as fast as the check reads.
# The sound arrives as signed 32-bit mono at 48000 samples per second.
if /usr/bin/python3 - "$scratch/hw0.raw" <<'PY'
import sys

import numpy as np

RATE = 48000
skip, frames = RATE // 10, RATE
need = (skip + frames) * 4
data = b""
with open(sys.argv[1], "rb") as f:
    while len(data) < need:
        chunk = f.read(need - len(data))
        if not chunk:
            raise SystemExit("only %d of %d bytes of sound" % (len(data), need))
        data += chunk
x = np.frombuffer(data, dtype="<i4").astype(np.float64)[skip:] / 2.0**31
spectrum = np.abs(np.fft.rfft(x)) * 2 / frames
peak = int(np.argmax(spectrum[1:])) + 1
freq, ampl = peak * RATE / frames, spectrum[peak]
ok = abs(freq - 1000.0) < 0.5 and abs(ampl - 1.0) < 0.05
print("tone: %.1f Hz, amplitude %.4f (%s)" % (freq, ampl, "ok" if ok else "WRONG"))
sys.exit(0 if ok else 1)
PY
then
  status=0
else
  status=1
  cat "$scratch/stderr.txt" >&2
fi
echo "commands the dongle got (command and payload bytes, hex):"
cat "$scratch/hid.log" 2>/dev/null || echo "(none)"
exit $status
