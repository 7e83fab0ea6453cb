"""The public factories of the core library as its C++ headers declare
them: the name of every sx_make_* function with its parameter names and
default values, read from the declarations themselves."""

import ast
import os
import pathlib
import re

from binding_signatures import split_top_level

AREAS = ("runtime", "general", "filter", "families", "io")

# Factories of the implementations behind public classes (*_impl).
INTERNAL = re.compile(r"(^|_)impl(_|$)")

def source_dir():
    return pathlib.Path(os.environ.get("SX_SOURCE_DIR",
                                       pathlib.Path(__file__).resolve().parents[2]))


def public_headers():
    """The core's public headers, by area: the build's list of the headers
    the library installs (<build>/public-headers/sigmill-core.txt)."""
    listed = pathlib.Path(os.environ["SX_PUBLIC_HEADERS_DIR"]) / "sigmill-core.txt"
    names = set(listed.read_text().split())
    lib = source_dir() / "sigmill-core" / "src" / "lib"
    return {area: sorted(p for p in (lib / area).glob("*.h") if p.name in names)
            for area in AREAS}


def _strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)


def _split_params(text):
    return [p for p in split_top_level(text) if p not in ("", "void")]


def _param(text):
    """(name, default source or None) of one C++ parameter declaration."""
    decl, _, default = text.partition("=")
    m = re.search(r"[\s*&](\w+)\s*(\[\s*\])?$", decl.strip())
    return (m.group(1) if m else None), (default.strip() or None)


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
    """{name: [[(param, default source), ...] per overload]} of the sx_make_*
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


def default_value(source, header_text):
    """The value of a C++ default argument: a literal, a brace list, an
    sx_complex, or a constant or inline function of the same header."""
    s = source.strip()
    if s in ("true", "false"):
        return s == "true"
    if s in ("nullptr", "NULL"):
        return None
    if re.fullmatch(r'"(?:[^"\\]|\\.)*"', s):
        return ast.literal_eval(s)
    number = re.fullmatch(r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)[fFuUlL]*", s)
    if number:
        return ast.literal_eval(number.group(1))
    if s.startswith("{") and s.endswith("}"):
        return [default_value(p, header_text) for p in _split_params(s[1:-1])]
    m = re.fullmatch(r"(?:std::)?(?:sx_complex|complex<\w+>)\((.*)\)", s)
    if m:
        parts = [default_value(p, header_text) for p in _split_params(m.group(1))]
        return complex(*parts)
    text = _strip(header_text)
    m = re.fullmatch(r"(?:\w+::)*(\w+)\(\)", s)
    if m:
        body = re.search(r"\b%s\(\)\s*\{\s*return\s+(.*?);\s*\}" % m.group(1), text, re.S)
        if body:
            return default_value(" ".join(body.group(1).split()), header_text)
    m = re.fullmatch(r"(?:\w+::)*(\w+)", s)
    if m:
        const = re.search(r"\bconstexpr\s+[\w:<>\s\*]+?\b%s\s*=\s*(.*?);" % m.group(1), text, re.S)
        if const:
            return default_value(const.group(1), header_text)
    raise ValueError("cannot evaluate the C++ default " + source)


def public_factories():
    """{area: {name: overloads}} over every public header."""
    return {area: {n: s for h in headers for n, s in factories(h).items()}
            for area, headers in public_headers().items()}


if __name__ == "__main__":
    for area, found in public_factories().items():
        for name, overloads in sorted(found.items()):
            for sig in overloads:
                print(area, name, sig)
