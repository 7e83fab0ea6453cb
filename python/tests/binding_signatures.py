"""Checks the keyword names and defaults that an extension module declares
for its functions and methods, read from the signature lines that pybind11
writes into each docstring, against a table of what the C++ declares."""

import ast
import re

REQUIRED = object()  # a table entry for an argument without a default


def split_top_level(text):
    """Splits at the commas that lie outside brackets and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for k, ch in enumerate(text):
        if quote:
            if ch == quote and text[k - 1] != "\\":
                quote = None
        elif ch in "'\"":
            quote = ch
        elif ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:k])
            start = k + 1
    if text[start:].strip():
        parts.append(text[start:])
    return [p.strip() for p in parts]


def _parameter(text):
    """(name, default) of one "name: type = default" of a signature line."""
    name, _, rest = text.partition(":")
    default = REQUIRED
    # The default follows the first " = " outside brackets.
    depth = 0
    for k, ch in enumerate(rest):
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif depth == 0 and rest.startswith(" = ", k):
            source = rest[k + 3:].strip()
            try:
                default = ast.literal_eval(source)
            except (ValueError, SyntaxError):
                default = source
            break
    return name.strip(), default


def _function(f):
    """The function object itself: methods of pybind11 classes come wrapped."""
    return getattr(f, "__func__", f)


def signatures(function):
    """One list of (name, default) per overload of `function`, without self."""
    function = _function(function)
    name = function.__name__
    line = re.compile(r"^(?:\d+\. )?" + re.escape(name) + r"\((.*)\) -> ")
    found = []
    for text in (function.__doc__ or "").splitlines():
        m = line.match(text)
        if not m:
            continue
        params = [_parameter(p) for p in split_top_level(m.group(1))]
        found.append([p for p in params if p[0] != "self"])
    return found


def resolve(module, dotted):
    obj = module
    for part in dotted.split("."):
        obj = getattr(obj, part)
    return obj


def exposed(module):
    """Dotted names of the module's functions, of its classes' constructors
    and of every method that takes an argument: what its table must hold."""
    found = set()
    for attr in dir(module):
        obj = getattr(module, attr)
        if isinstance(obj, type):
            if hasattr(obj, "__members__"):  # an enumeration
                continue
            for name in vars(obj):
                if name.startswith("__") and name != "__init__":
                    continue
                member = getattr(obj, name)
                if not callable(member):  # constants, enumerators, data members
                    continue
                if any(signatures(member)) or (name == "__init__" and signatures(member)):
                    found.add(attr + "." + name)
        elif type(obj).__name__ == "builtin_function_or_method":
            found.add(attr)
    return found


def check_table(test, module, table):
    """Each row is (dotted name, keyword names, defaults by name); a function
    with overloads has one row per overload. Every overload must match a row,
    every row an overload, and every function the module exposes a row."""
    rows = {}
    for dotted, names, defaults in table:
        rows.setdefault(dotted, []).append([(n, defaults.get(n, REQUIRED)) for n in names])
    key = lambda sig: [(n, "required" if d is REQUIRED else repr(d)) for n, d in sig]
    for dotted, wanted in rows.items():
        with test.subTest(function=dotted):
            got = signatures(resolve(module, dotted))
            test.assertTrue(got, "no signature line in the docstring of " + dotted)
            test.assertEqual(sorted(map(key, got)), sorted(map(key, wanted)))
    test.assertEqual(sorted(exposed(module) - set(rows)), [], "exposed but not in the table")


def check_errors(test, table):
    """Each row is (label, call, Python exception type, exact text)."""
    for label, call, kind, text in table:
        with test.subTest(call=label):
            with test.assertRaises(kind) as cm:
                call()
            test.assertIs(type(cm.exception), kind)
            test.assertEqual(str(cm.exception), text)


def description(obj):
    """The docstring of a function, method or class without the signature
    lines and overload headings that pybind11 writes into it."""
    f = _function(obj)
    name = getattr(f, "__name__", "")
    skip = re.compile(r"^(?:\d+\. )?" + re.escape(name) + r"\(.*\)( -> .*)?$|^Overloaded function\.$")
    return "\n".join(l for l in (f.__doc__ or "").splitlines() if not skip.match(l)).strip()


def factories_and_classes(module):
    """The module's factories (functions that return an object of a bound
    class) and classes (not enumerations), by name."""
    found = []
    for attr in sorted(dir(module)):
        obj = getattr(module, attr)
        if isinstance(obj, type):
            if not hasattr(obj, "__members__") and obj.__module__ == module.__name__:
                found.append(attr)
        elif type(obj).__name__ == "builtin_function_or_method":
            returns = re.findall(r"\) -> (\w+)\.\w+", obj.__doc__ or "")
            if returns and all(r.startswith("_") for r in returns):
                found.append(attr)
    return found


def check_descriptions(test, module, names=None):
    """Every factory and class of the module (or those named) shows a
    description in help()."""
    names = factories_and_classes(module) if names is None else names
    missing = [n for n in names if not description(resolve(module, n))]
    test.assertEqual(missing, [], "factories and classes without a description")
