"""The public factories of the core library as its C++ headers declare
them: the name of every sx_make_* function with its parameter names and
default values, read from the declarations themselves."""

import os
import pathlib
import re

AREAS = ("runtime", "general", "filter", "families", "io")

# Header files and names that are the library's own workings: helper
# headers (sxi_*), implementations and detail namespaces.
INTERNAL = re.compile(r"(^|_)(impl|detail)(_|$)|^sxi_")


def source_dir():
    return pathlib.Path(os.environ.get("SX_SOURCE_DIR",
                                       pathlib.Path(__file__).resolve().parents[2]))


def public_headers():
    """The core's public headers, by area. The one place to switch to the
    library's own list of public headers."""
    lib = source_dir() / "sigmill-core" / "src" / "lib"
    return {area: sorted(p for p in (lib / area).glob("*.h") if not INTERNAL.search(p.stem))
            for area in AREAS}


def _strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)


def _split_params(text):
    parts, depth, start = [], 0, 0
    for k, ch in enumerate(text):
        if ch in "(<{[":
            depth += 1
        elif ch in ")>}]":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:k])
            start = k + 1
    if text[start:].strip():
        parts.append(text[start:])
    return [p.strip() for p in parts if p.strip() not in ("", "void")]


def _param(text):
    """(name, default source or None) of one C++ parameter declaration."""
    decl, _, default = text.partition("=")
    m = re.search(r"(\w+)\s*(\[\s*\])?$", decl.strip())
    return m.group(1), (default.strip() or None)


def _top_level(text):
    """The text outside class bodies and function bodies: the declarations
    at namespace scope, so friend declarations and inline calls drop out."""
    out, depth, k = [], 0, 0
    while k < len(text):
        ch = text[k]
        if ch == "{":
            # A namespace body stays: its declarations are public ones.
            head = text[max(0, k - 200):k]
            if re.search(r"namespace(\s+\w+)?\s*$", head) and depth == 0:
                k += 1
                continue
            depth += 1
        elif ch == "}":
            if depth == 0:
                k += 1
                continue
            depth -= 1
        elif depth == 0:
            out.append(ch)
        k += 1
    return "".join(out)


FACTORY = re.compile(r"\b(sx_make_\w+)\s*(<[^;(]*>)?\s*\(([^;{]*?)\)\s*(;|\{)")


def factories(path):
    """{name: [[(param, default), ...] per overload]} of the sx_make_*
    functions declared at namespace scope in one header; templates made
    for the per-type names (sx_make_rms<T>) are not public names."""
    found = {}
    text = _top_level(_strip(pathlib.Path(path).read_text()))
    for m in FACTORY.finditer(text):
        name, targs, params = m.group(1), m.group(2), m.group(3)
        before = text[max(0, m.start() - 300):m.start()]
        if targs or re.search(r"template\s*<[^;]*>\s*[\w:<>,\s]*$", before):
            continue
        if INTERNAL.search(name[len("sx_make_"):]):
            continue
        sig = [_param(p) for p in _split_params(" ".join(params.split()))]
        found.setdefault(name, [])
        if sig not in found[name]:
            found[name].append(sig)
    return found


def public_factories():
    """{area: {name: overloads}} over every public header."""
    return {area: {n: s for h in headers for n, s in factories(h).items()}
            for area, headers in public_headers().items()}


if __name__ == "__main__":
    for area, found in public_factories().items():
        for name, overloads in sorted(found.items()):
            for sig in overloads:
                print(area, name, sig)
