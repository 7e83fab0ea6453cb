"""Walks every function, constructor and method of an extension module that
takes an object or a text, as the module itself declares them (the
signature lines of the docstrings), and calls each overload in a child
interpreter: once with sample arguments of the declared types, once with
None in each object position (a list of objects gets [None]) and once with
a text holding a NUL in each text position.

No call may kill or hang the interpreter. None must be refused with
TypeError or ValueError, except in the positions the caller lists as
accepting an empty value, and a NUL with a ValueError that says so. The
child reports each call before it makes it, so a call that killed the
child is the last one begun; the walk then goes on after it, and every
fault is reported at once."""

import enum
import gc
import importlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from binding_signatures import split_top_level

TEXT = "localhost"
NUL_TEXT = "localhost\0tail"

SIMPLE = {
    "int": 1, "float": 1.0, "bool": False, "complex": 1j, "str": TEXT, "bytes": b"x",
    "List[int]": [1], "List[float]": [1.0], "List[complex]": [1j], "List[str]": [TEXT],
}

# Parameters whose plain sample would reach outside the process (a
# descriptor a block writes, reads or closes, a port it binds) or that the
# factory would refuse for its value, so that a None beside it would not be
# reached.
BY_NAME = {
    "fd": lambda: os.open(os.devnull, os.O_RDWR),
    "port": lambda: 0,
    "src_port": lambda: 0,
    "dst_port": lambda: 0,
    "which_input": lambda: 0,
    "which_output": lambda: 0,
    "bits_per_sample": lambda: 16,
    "sync_vector": lambda: [0] * 8,
}


def _core():
    return importlib.import_module("_sigmill_core_hier")


# Instances of classes that no factory of the modules makes from plain
# samples alone; every other class is made by the first factory or
# constructor that returns it (or, failing that, a subclass of it).
INSTANCES = {
    "sx_buffer_reader": lambda: _core().buffer_add_reader(_core().buffer(64, 4, None), 0, None),
    "sx_select_handler": lambda: _core().sx_select_handler(os.open(os.devnull, os.O_RDONLY)),
    "sx_prefs": lambda: _core().sx_prefs(),
}

# Samples of parameters declared as plain Python objects, by
# "label:parameter".
OBJECTS = {
    "bin_statistics_f:tune": lambda: _core().sx_feval_dd(),
    "sx_prefs.set_singleton:p": lambda: _core().sx_prefs(),
}

LINE = re.compile(r"^(?:\d+\. )?(\w+)\((.*)\) -> (.*)$")


class NoSample(Exception):
    pass


def overloads(function):
    """[(params, return type)] per overload: params is a list of (name, type)
    without self."""
    f = getattr(function, "__func__", function)
    found = []
    for text in (f.__doc__ or "").splitlines():
        m = LINE.match(text)
        if not m or m.group(1) != f.__name__:
            continue
        params = []
        for p in split_top_level(m.group(2)):
            name, _, rest = p.partition(":")
            params.append((name.strip(), rest.split(" = ")[0].strip()))
        found.append(([p for p in params if p[0] != "self"], m.group(3).strip()))
    return found


def position_kind(type_):
    """'text', 'texts', 'object', 'objects' or None (a plain value)."""
    if type_ == "str":
        return "text"
    if type_ == "List[str]":
        return "texts"
    if type_ == "object" or re.fullmatch(r"\w+\.\w+", type_):
        return "object"
    if re.fullmatch(r"List\[\w+\.\w+\]", type_):
        return "objects"
    return None


def callables(module):
    """(label, class or None, attribute, kind) of every function, constructor,
    static and instance method of the module; kind is one of 'function',
    'init', 'static', 'method'."""
    for attr in sorted(dir(module)):
        obj = getattr(module, attr)
        if isinstance(obj, type):
            if hasattr(obj, "__members__"):  # an enumeration
                continue
            for name, member in sorted(vars(obj).items()):
                if name.startswith("__") and name != "__init__":
                    continue
                if isinstance(member, staticmethod):
                    kind = "static"
                elif name == "__init__":
                    kind = "init"
                elif type(member).__name__ == "instancemethod":
                    kind = "method"
                else:
                    continue
                yield attr + "." + name, obj, name, kind
        elif type(obj).__name__ == "builtin_function_or_method":
            yield attr, None, attr, "function"


def _resolve(path):
    module, _, name = path.partition(".")
    try:
        return getattr(importlib.import_module(module), name)
    except (ImportError, AttributeError):
        return None


class Samples:
    def __init__(self, modules):
        self.modules = modules

    def value(self, type_, name, label, depth=0):
        if name in BY_NAME:
            return BY_NAME[name]()
        if type_ in SIMPLE:
            v = SIMPLE[type_]
            return list(v) if isinstance(v, list) else v
        kind = position_kind(type_)
        if type_ == "object":
            maker = OBJECTS.get(label + ":" + name)
            if maker is None:
                raise NoSample("no sample of the object parameter %s of %s" % (name, label))
            return maker()
        if kind == "object":
            return self.instance(type_, depth)
        if kind == "objects":
            return [self.instance(type_[5:-1], depth)]
        raise NoSample("no sample value of type " + type_)

    def makers(self, cls):
        """Functions and constructors that return `cls`, then those that
        return a subclass of it, each with its parameters."""
        exact, derived = [], []
        for module in self.modules:
            for attr in sorted(dir(module)):
                obj = getattr(module, attr)
                target = [obj.__init__] if isinstance(obj, type) and "__init__" in vars(obj) \
                    else [obj] if type(obj).__name__ == "builtin_function_or_method" else []
                for fn in target:
                    for params, returns in overloads(fn):
                        made = obj if isinstance(obj, type) else _resolve(returns)
                        if not isinstance(made, type) or not issubclass(made, cls):
                            continue
                        call = obj
                        (exact if made is cls else derived).append((call, params, attr))
        return exact + derived

    def instance(self, path, depth=0):
        cls = _resolve(path) if isinstance(path, str) else path
        if cls is None:
            raise NoSample("unknown class " + str(path))
        if hasattr(cls, "__members__"):
            return list(cls.__members__.values())[0]
        if cls.__name__ in INSTANCES:
            return INSTANCES[cls.__name__]()
        if depth > 2:
            raise NoSample("no instance of %s within two steps" % cls.__name__)
        for call, params, attr in self.makers(cls):
            try:
                return call(*[self.value(t, n, attr, depth + 1) for n, t in params])
            except Exception:
                continue
        raise NoSample("no instance of %s: add a way to make one to the walk's table"
                       % cls.__name__)


def cases(module):
    """(id, label, class, attribute, kind, params, position or None, filler)
    of every call of the walk, in a fixed order."""
    for label, cls, attr, kind in callables(module):
        owner = cls if cls is not None else module
        fn = getattr(owner, attr) if kind != "init" else cls.__init__
        for k, (params, _) in enumerate(overloads(fn)):
            kinds = [position_kind(t) for _, t in params]
            if not any(kinds):
                continue
            base = "%s#%d" % (label, k + 1)
            yield base + ":samples", label, cls, attr, kind, params, None, None
            for pos, pk in enumerate(kinds):
                pname = params[pos][0]
                if pk == "object":
                    yield "%s:None@%s" % (base, pname), label, cls, attr, kind, params, pos, None
                elif pk == "objects":
                    yield "%s:[None]@%s" % (base, pname), label, cls, attr, kind, params, pos, [None]
                elif pk == "text":
                    yield "%s:NUL@%s" % (base, pname), label, cls, attr, kind, params, pos, NUL_TEXT
                elif pk == "texts":
                    yield ("%s:[NUL]@%s" % (base, pname), label, cls, attr, kind, params, pos,
                           [NUL_TEXT])


def child(module_name, progress, skipped):
    """Makes every call of the walk not named in the file `skipped`, writing
    "BEGIN id" before and "END id<TAB>outcome" after each to the file
    `progress`."""
    with open(skipped) as f:
        skip = set(f.read().splitlines())
    module = importlib.import_module(module_name)
    samples = Samples([module] + ([_core()] if module.__name__ != "_sigmill_core_hier" else []))
    out = open(progress, "a", buffering=1)
    for case_id, label, cls, attr, kind, params, pos, filler in cases(module):
        if case_id in skip:
            continue
        out.write("BEGIN %s\n" % case_id)
        try:
            args = [filler if k == pos else samples.value(t, n, label)
                    for k, (n, t) in enumerate(params)]
            if kind == "init":
                target = cls
            elif kind == "method":
                target = getattr(samples.instance(cls), attr)
            else:
                target = getattr(cls if cls is not None else module, attr)
            try:
                result = target(*args)
                outcome = "ok"
                del result
            except NoSample:
                raise
            except Exception as e:
                text = str(e).splitlines()[0] if str(e) else ""
                outcome = "raised %s: %s" % (type(e).__name__, text)
            del target, args
            gc.collect()
        except NoSample as e:
            outcome = "nosample " + str(e)
        out.write("END %s\t%s\n" % (case_id, outcome.replace("\n", " ")))
    out.write("DONE\n")
    out.close()


def verdict(case_id, outcome, accepts_none):
    """None when the outcome is sound, else the fault."""
    label, _, case = case_id.partition(":")
    if outcome.startswith("nosample"):
        return outcome
    if case == "samples":
        if outcome.startswith("raised TypeError: ") and "incompatible" in outcome:
            return "the sample arguments do not fit the declared types: " + outcome
        return None
    what, _, param = case.partition("@")
    if what in ("None", "[None]"):
        if (label.split("#")[0] + ":" + param) in accepts_none:
            return None
        if outcome.startswith(("raised TypeError: ", "raised ValueError: ")):
            return None
        return "%s not refused with TypeError or ValueError: %s" % (what, outcome)
    if outcome.startswith("raised ValueError: ") and "NUL" in outcome:
        return None
    return "a text with a NUL not refused with ValueError: " + outcome


def walk(module_name, env=None, accepts_none=(), timeout=120):
    """[(call, fault)] over the whole walk of the module, run in child
    interpreters inside a scratch folder of HOME (which is removed)."""
    work = tempfile.mkdtemp(prefix="walk-", dir=os.environ.get("HOME"))
    try:
        progress = os.path.join(work, "progress")
        skipped = os.path.join(work, "skipped")
        e = dict(os.environ, **(env or {}))
        e["PYTHONPATH"] = os.pathsep.join(
            [os.path.dirname(os.path.abspath(__file__)), e.get("PYTHONPATH", "")])
        skip, faults, done = [], [], False
        while not done:
            open(progress, "w").close()
            with open(skipped, "w") as f:
                f.write("".join(s + "\n" for s in skip))
            script = "import sys, argument_walk as w; w.child(*sys.argv[1:])"
            try:
                r = subprocess.run([sys.executable, "-c", script, module_name, progress, skipped],
                                   env=e, cwd=work, capture_output=True, text=True,
                                   timeout=timeout)
                death = "killed by signal %d" % -r.returncode if r.returncode < 0 else \
                    "exited with status %d: %s" % (r.returncode, r.stderr[-2000:])
            except subprocess.TimeoutExpired:
                death = "did not return within %d s" % timeout
                r = None
            begun = None
            with open(progress) as f:
                for line in f:
                    line = line.rstrip("\n")
                    if line == "DONE":
                        done = True
                    elif line.startswith("BEGIN "):
                        begun = line[6:]
                    elif line.startswith("END "):
                        case_id, _, outcome = line[4:].partition("\t")
                        begun = None
                        skip.append(case_id)
                        fault = verdict(case_id, outcome, set(accepts_none))
                        if fault:
                            faults.append((case_id, fault))
            if done and r is not None and r.returncode == 0:
                break
            done = False
            if begun is None:
                faults.append(("(walk)", "the child " + death))
                break
            faults.append((begun, "the interpreter " + death))
            skip.append(begun)
        return faults
    finally:
        shutil.rmtree(work)


def check_module(test, module_name, env=None, accepts_none=()):
    faults = walk(module_name, env, accepts_none)
    test.assertEqual(faults, [], "\n".join("%s: %s" % f for f in faults))


def main():
    """python3 argument_walk.py MODULE: prints the faults of the walk."""
    for case_id, fault in walk(sys.argv[1]):
        print("%s: %s" % (case_id, fault))


if __name__ == "__main__":
    main()
