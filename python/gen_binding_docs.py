#!/usr/bin/env python3
"""Writes the descriptions of a library's public classes, functions and
methods, as the comments of its public headers give them, into a C++ header
that the scripting bindings pass to help().

A description is the block of comment lines right above a declaration (no
blank line between). A block also describes the declarations of the same
form that follow the first without a blank line or comment between: the
per-type factories of a family, the aliases of a template, a pair of
methods of one signature such as start and stop. A declaration of another
form (a getter after its setter, another overload) ends the run. A
comment on the line a declaration ends describes it when nothing above
does; a comment inside a declaration (between its parameters) describes
nothing, and so reaches C++ readers only. A factory's description is its
own, followed by that of the class it makes; a constructor without one of
its own shows its class's; a type alias (typedef, using) of a class, or of
a template, takes the description and the methods of its target.

    gen_binding_docs.py --prefix sx_ --output docs.h header.h...
    gen_binding_docs.py --prefix sx_ --output docs.h --list headers.txt

--list names a file of header paths, one a line."""

import argparse
import re
import sys

ACCESS = re.compile(r"^(public|private|protected)\s*:$")
CLASS = re.compile(r"^(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?:\s+final)?\s*(?::(.*))?$", re.S)
TYPEDEF = re.compile(r"^typedef\s+(.+?)\s*\b(\w+)$", re.S)
USING = re.compile(r"^using\s+(\w+)\s*=\s*(.+)$", re.S)
SPECIFIERS = re.compile(r"\b(static|virtual|inline|explicit|constexpr|extern|friend)\b|\[\[[^\]]*\]\]")


def comment_text(lines):
    """The text of comment lines without their markers."""
    out = []
    for line in lines:
        s = line.strip()
        if s.startswith("//"):
            s = s[2:]
            s = s[1:] if s[:1] in "/!" else s
        else:
            s = re.sub(r"^/\*+!?|\*+/$", "", s).strip()
            s = s[1:] if s.startswith("*") else s
        out.append(s[1:] if s.startswith(" ") else s.rstrip())
    while out and not out[0].strip():
        out.pop(0)
    while out and not out[-1].strip():
        out.pop()
    return "\n".join(line.rstrip() for line in out)


def strip_template_header(text):
    """(text without a leading template <...>, whether there was one)."""
    m = re.match(r"^template\s*<", text)
    if not m:
        return text, False
    depth, k = 1, m.end()
    while k < len(text) and depth:
        depth += {"<": 1, ">": -1}.get(text[k], 0)
        k += 1
    return text[k:].strip(), True


def split_top(text, sep=","):
    parts, depth, start = [], 0, 0
    for k, ch in enumerate(text):
        if ch in "(<[{":
            depth += 1
        elif ch in ")>]}":
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append(text[start:k])
            start = k + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


def param_names(params):
    """The parameter names of a declaration's parameter list, None for one
    without a name."""
    names = []
    for p in split_top(params):
        if p == "void":
            continue
        decl = split_top(p, "=")[0] if "=" in p else p
        m = re.search(r"[\s*&](\w+)\s*(\[[^\]]*\])?$", decl)
        names.append(m.group(1) if m else None)
    return names


def template_name(text):
    """sx_fir_filter of "sx_fir_filter<float, float, float>", without
    qualifiers and namespaces."""
    text = re.sub(r"\b(const|volatile|typename|class|struct)\b", " ", text).strip()
    text = text.split("<")[0].strip()
    return text.split("::")[-1].strip(" *&")


class Declarations:
    """What one pass over the headers found: classes with their bases,
    aliases, functions at namespace scope and methods, each with the
    description above it."""

    def __init__(self):
        self.classes = {}    # name -> {"doc": str, "bases": [names]}
        self.aliases = {}    # name -> target name
        self.functions = []  # (name, [param names], return type, doc)
        self.methods = []    # (class, name, [param names], doc)
        self.macros = {}     # name -> ([parameters], body)
        self.file_docs = {}  # header name without .h -> its leading comment

    def add_macros(self, text):
        """The function-like macros a header defines: the per-type aliases
        of a family are often declared through one."""
        text = text.replace("\\\n", " ")
        for m in re.finditer(r"^\s*#\s*define\s+(\w+)\(([^)]*)\)(.*)$", text, re.M):
            params = [p.strip() for p in m.group(2).split(",") if p.strip()]
            self.macros[m.group(1)] = (params, " ".join(m.group(3).split()))

    def expand(self, name, args):
        params, body = self.macros[name]
        values = dict(zip(params, args))
        body = re.sub(r"\b\w+\b", lambda m: values.get(m.group(0), m.group(0)), body)
        return re.sub(r"\s*##\s*", "", body)

    def parse(self, text, header_name=None):
        scanner = Scanner(self, text)
        scanner.run()
        if header_name and scanner.file_doc:
            self.file_docs[header_name] = scanner.file_doc


class Scanner:
    """A character scanner over one header that cuts it into statements
    (ended by ';', '{' or '}' outside parentheses) and comment blocks, and
    follows the scopes: namespaces, classes, and the bodies it skips."""

    def __init__(self, decls, text):
        self.decls = decls
        self.text = text
        self.scopes = []  # ("namespace", name) | ("class", name) | ("skip", None)
        self.group = None  # the description of the run in progress
        self.comment = []  # the comment block in progress
        self.comment_end = -1  # line of its last line
        self.stmt = []
        self.stmt_start = None  # line of the statement's first character
        self.last_stmt = None  # (line it ended on, callback that attaches a doc)
        self.file_doc = None  # the comment block that opens the header
        self.file_doc_end = -1
        self.group_form = None  # the form of the run's first declaration
        self.seen_code = False

    def line_of(self, k):
        return self.text.count("\n", 0, k)

    def run(self):
        t, k, n = self.text, 0, len(self.text)
        depth = 0  # parentheses
        while k < n:
            ch = t[k]
            if t.startswith("//", k) or t.startswith("/*", k):
                end = t.find("\n", k) if ch == "/" and t[k + 1] == "/" else t.find("*/", k) + 2
                end = n if end < 0 or end < k else end
                self.on_comment(k, t[k:end])
                k = end
                continue
            if ch in "\"'":
                end = k + 1
                while end < n and t[end] != ch:
                    end += 2 if t[end] == "\\" else 1
                self.add(k, t[k:end + 1])
                k = end + 1
                continue
            if ch == "#" and not "".join(self.stmt).strip():
                end = k
                while True:
                    end = t.find("\n", end)
                    if end < 0 or t[end - 1] != "\\":
                        break
                    end += 1
                self.group, self.comment = None, []
                k = n if end < 0 else end
                continue
            if ch.isalpha() or ch == "_":
                m = re.compile(r"\w+").match(t, k)
                word = m.group(0)
                if word in self.decls.macros and not "".join(self.stmt).strip() \
                        and not self.in_skip():
                    expanded = self.expand_at(k, m.end())
                    if expanded is not None:
                        t, n = self.text, len(self.text)
                        continue
                self.add(k, word)
                k = m.end()
                continue
            if ch == "\n":
                self.on_newline(k)
            if ch == "(":
                depth += 1
            elif ch == ")":
                depth -= 1
            if depth == 0 and (ch in ";{}" or (ch == "," and self.in_enum())):
                self.on_end(k, ch)
            elif depth == 0 and ch == ":" and ACCESS.match("".join(self.stmt).strip() + ":"):
                self.stmt, self.stmt_start, self.group = [], None, None
            else:
                self.add(k, ch)
            k += 1

    def expand_at(self, start, name_end):
        """Replaces the macro call at `start` by its expansion, kept on the
        lines the call took; None when it is no call."""
        t = self.text
        m = re.compile(r"\s*\(").match(t, name_end)
        if not m:
            return None
        depth, k = 0, m.end() - 1
        while k < len(t):
            depth += {"(": 1, ")": -1}.get(t[k], 0)
            if depth == 0:
                break
            k += 1
        args = split_top(t[m.end():k])
        call = t[start:k + 1]
        expansion = self.decls.expand(t[start:name_end], args) + "\n" * call.count("\n")
        self.text = t[:start] + expansion + t[k + 1:]
        return expansion

    def add(self, k, s):
        if self.stmt_start is None and s.strip():
            self.seen_code = True
            self.stmt_start = self.line_of(k)
            # A statement right below a comment block starts a run that the
            # block describes; one after a blank line or another scope ends it.
            if self.comment and self.comment_end == self.stmt_start - 1:
                self.group, self.group_form = comment_text(self.comment), None
            elif self.comment or (self.last_stmt and self.last_stmt[0] < self.stmt_start - 1):
                self.group = None
            self.comment = []
        self.stmt.append(s)

    def on_newline(self, k):
        line = self.line_of(k)
        # A blank line: the line before this newline holds nothing.
        start = self.text.rfind("\n", 0, k) + 1
        if not self.text[start:k].strip():
            if self.stmt_start is None:
                self.group = None
                if self.comment_end < line:
                    self.comment = []

    def on_comment(self, k, text):
        line = self.line_of(k)
        if not self.seen_code and self.file_doc is None:
            self.file_doc = comment_text(text.splitlines())
            self.file_doc_end = line + text.count("\n")
        elif not self.seen_code and self.file_doc_end == line - 1:
            self.file_doc += "\n" + comment_text(text.splitlines())
            self.file_doc_end = line + text.count("\n")
        if self.stmt_start is not None:
            return  # inside a statement: not a description
        if self.last_stmt and self.last_stmt[0] == line and not self.comment:
            self.last_stmt[1](comment_text([text]))
            return
        if self.comment and self.comment_end == line - 1:
            self.comment += text.splitlines()
        else:
            self.comment = text.splitlines()
        self.comment_end = line + text.count("\n")
        self.group = None

    def in_enum(self):
        return bool(self.scopes) and self.scopes[-1][0] == "enum"

    def in_skip(self):
        return any(kind == "skip" for kind, _ in self.scopes)

    def current_class(self):
        for kind, name in reversed(self.scopes):
            if kind == "class":
                return name
            if kind == "namespace":
                return None
        return None

    def namespace_prefix(self):
        names = [name for kind, name in self.scopes if kind == "namespace" and name]
        return "".join(n + "::" for n in names)

    def on_end(self, k, ch):
        text = " ".join("".join(self.stmt).split())
        line = self.line_of(k)
        doc = self.group
        self.stmt, self.stmt_start = [], None
        if self.in_enum() and text:
            # An enumerator: described above it or on its line.
            entry = [self.scopes[-1][1], text.split("=")[0].strip(), [],
                     self.doc_of_form(("enumerator",), doc) or ""]
            self.decls.methods.append(entry)

            def attach(d):
                if not entry[-1]:
                    entry[-1] = d
            self.last_stmt = (line, attach)
            if ch == ",":
                return
        if ch == "}":
            if self.scopes:
                self.scopes.pop()
            self.group, self.comment, self.last_stmt = None, [], (line, lambda d: None)
            return
        if self.in_skip():
            if ch == "{":
                self.scopes.append(("skip", None))
            return
        attach = self.classify(text, ch, doc)
        self.last_stmt = (line, attach or (lambda d: None))
        if ch == "{":
            self.group = None

    def classify(self, text, ch, doc):
        """Records one statement; returns a callback that sets its
        description from a comment on its last line, or None."""
        body, _ = strip_template_header(text)
        if ch == "{":
            m = CLASS.match(body)
            if re.match(r"^namespace\b", body):
                self.scopes.append(("namespace", body[len("namespace"):].strip() or None))
                return None
            if re.match(r'^extern\s+"C"', body):
                self.scopes.append(("namespace", None))
                return None
            if m:
                name = m.group(2)
                bases = [template_name(re.sub(r"\b(public|protected|private|virtual)\b", "", b))
                         for b in split_top(m.group(3) or "")]
                self.decls.classes[name] = {"doc": doc or "", "bases": bases}
                self.scopes.append(("class", name))
                return None
            e = re.match(r"^enum\s+(?:class\s+|struct\s+)?(\w+)", body)
            if e:
                cls = self.current_class()
                name = (cls + "::" if cls else "") + e.group(1)
                self.decls.classes[name] = {"doc": doc or "", "bases": []}
                self.scopes.append(("enum", name))
                return None
            self.scopes.append(("skip", None))
            if body.startswith("enum") or "=" in body.split("(")[0]:
                return None
        if not body or body.startswith(("friend ", "static_assert", "enum ", "class ", "struct ")):
            return None
        m = TYPEDEF.match(body)
        if m and "(" not in m.group(1):
            return self.alias(m.group(2), m.group(1), doc)
        m = USING.match(body)
        if m:
            return self.alias(m.group(1), m.group(2), doc)
        return self.function(body, doc)

    def doc_of_form(self, form, doc):
        """The run's description for a declaration of this form: the first
        declaration sets the form, one of another form ends the run."""
        if doc is None:
            return None
        if self.group_form is None:
            self.group_form = form
        if form == self.group_form:
            return doc
        self.group = None
        return None

    def alias(self, name, target, doc):
        doc = self.doc_of_form(("alias",), doc)
        inner = re.match(r"^(?:std::)?shared_ptr\s*<(.*)>$", target.strip())
        if inner:  # the shared-pointer type of a class
            self.decls.aliases[name] = template_name(inner.group(1))
            return None
        self.decls.aliases[name] = template_name(target)
        if doc:
            self.decls.classes.setdefault(name, {"doc": doc, "bases": [template_name(target)]})
        return None

    def function(self, body, doc):
        paren = body.find("(")
        if paren < 0:
            return None
        head = body[:paren].strip()
        if "=" in head or "operator" in head or head.endswith("~"):
            return None
        m = re.search(r"(~?)(\w+)\s*(<[^()]*>)?$", head)
        if not m or m.group(1):
            return None
        name = m.group(2)
        depth, k = 0, paren
        while k < len(body):
            depth += {"(": 1, ")": -1}.get(body[k], 0)
            if depth == 0:
                break
            k += 1
        params = param_names(body[paren + 1:k])
        returns = SPECIFIERS.sub(" ", head[:m.start()]).strip()
        cls = self.current_class()
        factory = cls is None and "_make_" in name
        doc = self.doc_of_form(("factory",) if factory else (returns, len(params)), doc)
        if cls is not None:
            entry = [cls, name, params, doc or ""]
            self.decls.methods.append(entry)
        else:
            entry = [self.namespace_prefix() + name, params, returns, doc or ""]
            self.decls.functions.append(entry)

        def attach(d):
            if not entry[-1]:
                entry[-1] = d
        return attach


def joined(texts):
    seen = []
    for t in texts:
        if t and t not in seen:
            seen.append(t)
    return "\n\n".join(seen)


def tables(decls):
    """(functions, methods, classes): key -> description for the first two
    (keys "name" and "name(param,...)", methods "class::name..."), and
    class -> (description, bases) for the last."""
    def class_doc(name, seen=()):
        """Its own comment, else its target's (an alias), else the opening
        comment of the header named after it."""
        if name in seen:
            return ""
        c = decls.classes.get(name)
        if c and c["doc"]:
            return c["doc"]
        if name in decls.aliases:
            doc = class_doc(decls.aliases[name], seen + (name,))
            if doc:
                return doc
        return decls.file_docs.get(name, "") if name in decls.classes or \
            name in decls.aliases else ""

    def made_class(returns):
        name = template_name(re.sub(r"^(?:std::)?shared_ptr\s*<(.*)>$", r"\1", returns.strip()))
        while name in decls.aliases and name not in decls.classes:
            name = decls.aliases[name]
        return name if name in decls.classes or name in decls.aliases else None

    functions, by_name = {}, {}
    for name, params, returns, doc in decls.functions:
        made = made_class(returns) if "make" in name else None
        made_doc = class_doc(made) if made else ""
        full = joined([doc, made_doc])
        if full:
            functions["%s(%s)" % (name, ",".join(p or "" for p in params))] = full
        by_name.setdefault(name, ([], []))
        by_name[name][0].append(doc)
        by_name[name][1].append(made_doc)
    # The description under the bare name, for a binding whose parameters
    # differ from the declaration's: only where the overloads agree.
    for name, (docs, made) in by_name.items():
        if len(set(docs)) == 1 and len(set(made)) == 1 and joined(docs + made):
            functions[name] = joined(docs + made)

    methods, by_name = {}, {}
    for cls, name, params, doc in decls.methods:
        if doc:
            methods["%s::%s(%s)" % (cls, name, ",".join(p or "" for p in params))] = doc
        by_name.setdefault((cls, name), []).append(doc)
    for (cls, name), docs in by_name.items():
        if len(set(docs)) == 1 and docs[0]:
            methods["%s::%s" % (cls, name)] = docs[0]
    # A constructor without a description of its own (the implicit one
    # among them) shows that of its class.
    for name in decls.classes:
        key = "%s::%s" % (name, name)
        if "::" in name or any(k == key or k.startswith(key + "(") for k in methods):
            continue
        if class_doc(name):
            methods[key] = class_doc(name)

    classes = {}
    for name, c in decls.classes.items():
        classes[name] = (class_doc(name), c["bases"])
    for name, target in decls.aliases.items():
        if name not in classes and not name.endswith("_sptr"):
            classes[name] = (class_doc(name), [target])
    return functions, methods, classes


def literal(text):
    out = ['"']
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append('\\n"\n    "')
        elif ord(ch) < 32 or ord(ch) > 126:
            out.append('\\%03o' % ord(ch) if ord(ch) < 256 else ch)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def render(prefix, functions, methods, classes, sources):
    out = ["// Generated by gen_binding_docs.py from the public headers", "//   " +
           "\n//   ".join(sources), "// Do not edit: edit the comments of the headers.",
           "#pragma once", "", '#include "sx_python_docs.h"', "", "namespace sx_python {", "",
           "inline const doc_table& module_docs()", "{",
           "    static const doc_table table(" + literal(prefix) + ",", "        {"]
    for key in sorted(functions):
        out.append("            {%s, %s}," % (literal(key), literal(functions[key])))
    out += ["        },", "        {"]
    for key in sorted(methods):
        out.append("            {%s, %s}," % (literal(key), literal(methods[key])))
    out += ["        },", "        {"]
    for key in sorted(classes):
        doc, bases = classes[key]
        out.append("            {%s, %s, %s}," % (literal(key), literal(doc),
                                                  literal(" ".join(bases))))
    out += ["        });", "    return table;", "}", "", "} // namespace sx_python", ""]
    return "\n".join(out)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--prefix", required=True, help="the library's name prefix, e.g. sx_")
    ap.add_argument("--output", required=True)
    ap.add_argument("--list", action="append", default=[], help="a file of header paths")
    ap.add_argument("headers", nargs="*")
    args = ap.parse_args(argv)
    headers = list(args.headers)
    for listed in args.list:
        with open(listed) as f:
            headers += [line.strip() for line in f if line.strip()]
    decls = Declarations()
    texts = []
    for path in headers:
        with open(path) as f:
            texts.append((path, f.read()))
    for _, text in texts:
        decls.add_macros(text)
    for path, text in texts:
        decls.parse(text, re.sub(r"\.h$", "", path.rsplit("/", 1)[-1]))
    text = render(args.prefix, *tables(decls), sources=[p.rsplit("/", 1)[-1] for p in headers])
    try:
        with open(args.output) as f:
            if f.read() == text:
                return 0  # unchanged: the bindings need not be rebuilt
    except OSError:
        pass
    with open(args.output, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
