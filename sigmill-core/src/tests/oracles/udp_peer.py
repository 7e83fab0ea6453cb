"""A UDP receiver on 127.0.0.1 that records the size of every datagram.

usage: udp_peer.py <out-dir> <name> <empty-datagrams-to-end>
Binds port 0, prints the port on a line of its own, then records datagram
sizes until it has seen the given number of empty datagrams (or 5 s pass
without any) and writes them, one per line, to <out-dir>/<name>. The
payload bytes go to <out-dir>/<name>.bytes.
"""
import os
import socket
import sys

out_dir, name, n_end = sys.argv[1], sys.argv[2], int(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.settimeout(5.0)
print(s.getsockname()[1], flush=True)
sizes = []
payload = bytearray()
empty = 0
while empty < n_end:
    try:
        d = s.recv(65536)
    except socket.timeout:
        break
    sizes.append(len(d))
    payload += d
    if len(d) == 0:
        empty += 1
with open(os.path.join(out_dir, name), "w") as f:
    f.write("".join("%d\n" % n for n in sizes))
with open(os.path.join(out_dir, name + ".bytes"), "wb") as f:
    f.write(payload)
