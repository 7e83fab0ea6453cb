"""Checks the keyword names and defaults that an extension module declares
for its functions and methods, read from the signature lines that pybind11
writes into each docstring, against a table of what the C++ declares; and
that help() explains every public callable of a module and each of its
parameters (check_descriptions)."""

import ast
import importlib.util
import os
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


def overload_texts(obj):
    """[(parameter names without self, description)] per overload of a
    function, method or constructor: pybind11 writes each overload's own
    description below its signature line."""
    f = _function(obj)
    line = re.compile(r"^(?:\d+\. )?" + re.escape(f.__name__) + r"\((.*)\) -> ")
    found = []
    for text in (f.__doc__ or "").splitlines():
        m = line.match(text)
        if m:
            names = [_parameter(p)[0] for p in split_top_level(m.group(1))]
            found.append(([n for n in names if n != "self"], []))
        elif found and text != "Overloaded function.":
            found[-1][1].append(text)
    return [(names, "\n".join(lines).strip()) for names, lines in found]


def _is_enum(obj):
    return isinstance(obj, type) and hasattr(obj, "__members__")


def public_callables(module):
    """The module's public callables by kind, as dotted names:
    - "function": every function of the module;
    - "class": every class the module defines, enumerations included;
    - "constructor": the __init__ of each such class that binds one
      (enumerations aside);
    - "method": every other callable a class defines itself (static ones
      included) of which an overload takes an argument."""
    found = {"function": [], "class": [], "constructor": [], "method": []}
    for attr in sorted(dir(module)):
        obj = getattr(module, attr)
        if type(obj).__name__ == "builtin_function_or_method":
            found["function"].append(attr)
        if not isinstance(obj, type) or obj.__module__ != module.__name__:
            continue
        found["class"].append(attr)
        if _is_enum(obj):
            continue
        for name in sorted(vars(obj)):
            member = getattr(obj, name)
            if not callable(member) or isinstance(member, type):
                continue
            if name == "__init__":
                if signatures(member):
                    found["constructor"].append(attr + "." + name)
            elif not name.startswith("__") and any(signatures(member)):
                found["method"].append(attr + "." + name)
    return found


def _names_word(text, word):
    """Whether `word` stands in the text as a word of its own (plain or
    in backticks, not as part of a longer name)."""
    return re.search(r"(?<![\w])" + re.escape(word) + r"(?![\w])", text) is not None


def _explains(text, names):
    """Whether the text says more than the names: three words or more of
    its own besides them."""
    rest = text
    for n in names:
        rest = re.sub(r"(?<![\w])" + re.escape(n) + r"(?![\w])", " ", rest)
    return len(re.findall(r"[A-Za-z]{2,}", rest)) >= 3


def description_gaps(module, cpp_params=None):
    """What help() leaves unexplained, as sorted (dotted name, what is
    missing): a public callable (see public_callables) without a
    description; an overload of a function, constructor or method whose own
    description does not name each of its parameters as a word, as the
    signature spells it, or says nothing besides their names; and, where
    `cpp_params` gives the C++ parameter names behind a function or
    constructor, one that its description names though the binding does
    not take it."""
    gaps = []
    kinds = public_callables(module)
    for name in kinds["class"]:
        if not (resolve(module, name).__doc__ or "").strip():
            gaps.append((name, "no description"))
    for name in kinds["function"] + kinds["constructor"] + kinds["method"]:
        obj = resolve(module, name)
        if not description(obj):
            gaps.append((name, "no description"))
            continue
        shown = set()
        for params, text in overload_texts(obj):
            shown.update(params)
            label = "(%s)" % ", ".join(params)
            if not text:
                gaps.append((name, "no description of the overload " + label))
                continue
            unnamed = [p for p in params if not _names_word(text, p)]
            if unnamed:
                gaps.append((name, "parameters not named: " + ", ".join(unnamed)))
            elif not _explains(text, params + name.split(".")):
                gaps.append((name, "nothing but the names " + label))
        stray = [p for p in (cpp_params or {}).get(name, []) if p not in shown and
                 _names_word(description(obj), p)]
        if stray:
            gaps.append((name, "names parameters the binding does not take: " +
                         ", ".join(stray)))
    return sorted(set(gaps))


def cpp_parameters(module):
    """{dotted name: C++ parameter names} of the module's functions and
    constructors, read from the headers the module's descriptions come from
    (the list that the build wrote beside the module) with the parser that
    wrote those descriptions: the declarations named as the bindings'
    descriptions are looked up (prefix + "make_" + name, prefix + name,
    name; for a constructor also the class's own constructors)."""
    source = os.environ.get("SX_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
    spec = importlib.util.spec_from_file_location(
        "gen_binding_docs", os.path.join(source, "python", "gen_binding_docs.py"))
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)
    generated = os.path.join(os.path.dirname(module.__file__), "generated", module.__name__)
    with open(os.path.join(generated, "sx_python_module_docs.h")) as f:
        prefix = re.search(r'doc_table table\("(\w*)"', f.read()).group(1)
    with open(os.path.join(generated, "headers.txt")) as f:
        headers = [line.strip() for line in f if line.strip()]
    decls = gen.Declarations()
    texts = []
    for path in headers:
        with open(path) as f:
            texts.append(f.read())
    for text in texts:
        decls.add_macros(text)
    for text in texts:
        decls.parse(text)
    functions, methods = {}, {}
    for cpp, params, _, _ in decls.functions:
        functions.setdefault(cpp, set()).update(p for p in params if p)
    for cls, cpp, params, _ in decls.methods:
        if cls == cpp:
            methods.setdefault(cls, set()).update(p for p in params if p)
    found = {}
    kinds = public_callables(module)
    for name in kinds["function"] + kinds["constructor"]:
        base = name.split(".")[0]
        params = set()
        for cpp in (prefix + "make_" + base, prefix + base, base):
            params |= functions.get(cpp, set())
        if name.endswith(".__init__"):
            for cls in (base, prefix + base):
                params |= methods.get(cls, set())
        found[name] = sorted(params)
    return found


def check_descriptions(test, module, names=None):
    """Every public callable of the module (or those named) explains
    itself in help(): see description_gaps. Fails with the list of gaps."""
    gaps = description_gaps(module, cpp_parameters(module))
    if names is not None:
        gaps = [g for g in gaps if g[0] in names]
    test.assertEqual(gaps, [], "callables that help() leaves unexplained")
