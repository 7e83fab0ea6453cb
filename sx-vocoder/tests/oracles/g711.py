"""G.711 reference from Python's audioop.

Usage: g711.py <out-dir>
Writes alaw2lin.i16 and ulaw2lin.i16 (the 256 codes), lin2alaw.u8 and
lin2ulaw.u8 (every sample 0 ... 32767)."""
import sys
import warnings

import numpy as np

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop

out = sys.argv[1]
codes = bytes(range(256))
np.frombuffer(audioop.alaw2lin(codes, 2), dtype="<i2").tofile(out + "/alaw2lin.i16")
np.frombuffer(audioop.ulaw2lin(codes, 2), dtype="<i2").tofile(out + "/ulaw2lin.i16")
lin = np.arange(0, 32768, dtype="<i2").tobytes()
np.frombuffer(audioop.lin2alaw(lin, 2), dtype=np.uint8).tofile(out + "/lin2alaw.u8")
np.frombuffer(audioop.lin2ulaw(lin, 2), dtype=np.uint8).tofile(out + "/lin2ulaw.u8")
