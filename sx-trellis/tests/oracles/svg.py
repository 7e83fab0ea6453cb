"""Parses a trellis picture with xml.etree and writes svg_counts.txt: the
number of circle, line and text elements, then the dash pattern of each
line, one per line."""
import sys
import xml.etree.ElementTree as ET

out_dir, path = sys.argv[1], sys.argv[2]
root = ET.parse(path).getroot()
circles = root.findall(".//circle")
lines = root.findall(".//line")
texts = root.findall(".//text")
with open(out_dir + "/svg_counts.txt", "w") as f:
    f.write("%d %d %d\n" % (len(circles), len(lines), len(texts)))
    for l in lines:
        f.write(l.get("stroke-dasharray") + "\n")
    f.write(" ".join(t.text.strip() for t in texts) + "\n")
