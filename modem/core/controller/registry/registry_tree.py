#!/usr/bin/env python3
"""Turns the registry tree description (registry_default.tree) into the C++
node table of the built-in registry.

usage: registry_tree.py INPUT OUTPUT
"""
import re
import sys

TYPES = {"text": 1, "binary": 3, "binary8": 3, "binary32": 3, "number": 4, "response": 3}


class TreeError(Exception):
    pass


class Node:
    def __init__(self, name, type_=0, data=b""):
        self.name = name
        self.type = type_
        self.data = data
        self.values = []
        self.keys = []

    def children(self):
        return self.values + self.keys

    def find(self, name):
        for c in self.children():
            if c.name.lower() == name.lower():
                return c
        return None


def number(text):
    try:
        value = int(text, 0)
    except ValueError:
        raise TreeError("not a number: %s" % text)
    return value


def int_bytes(text, width):
    value = number(text)
    if not 0 <= value < 1 << (8 * width):
        raise TreeError("%s does not fit in %d byte(s)" % (text, width))
    return value.to_bytes(width, "little")


def value_data(kind, rest):
    if kind == "text":
        m = re.fullmatch(r'"([^"]*)"', rest)
        if not m:
            raise TreeError("a text must be one quoted string")
        return m.group(1).encode("latin-1") + b"\0"
    words = rest.split()
    if kind == "binary":
        if not words:
            raise TreeError("binary value without bytes")
        return b"".join(int_bytes("0x" + w, 1) for w in words)
    if len(words) != (3 if kind == "response" else 1):
        raise TreeError("wrong number of fields for %s" % kind)
    if kind == "binary8":
        return int_bytes(words[0], 1)
    if kind in ("binary32", "number"):
        return int_bytes(words[0], 4)
    return int_bytes(words[0], 1) + int_bytes(words[1], 1) + int_bytes(words[2], 4) + bytes(4)


def parse(lines):
    root = Node("")
    aliases = {}
    key = None
    for number_, line in enumerate(lines, 1):
        try:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            m = re.fullmatch(r"alias (.+?) = (.+)", line)
            if m:
                aliases[m.group(1)] = m.group(2)
                continue
            m = re.fullmatch(r"\[(.+)\]", line)
            if m:
                path = m.group(1)
                for alias, full in aliases.items():
                    if path == alias or path.startswith(alias + "\\"):
                        path = full + path[len(alias):]
                parts = path.split("\\")
                parent = root
                for part in parts[:-1]:
                    parent = parent.find(part)
                    if parent is None:
                        raise TreeError("parent of %s is not defined yet" % path)
                if not parts[-1] or parent.find(parts[-1]):
                    raise TreeError("key %s is empty or defined twice" % path)
                key = Node(parts[-1])
                parent.keys.append(key)
                continue
            m = re.fullmatch(r'"([^"]*)" (\w+)(?: (.*))?', line)
            if not m or m.group(2) not in TYPES:
                raise TreeError("not a key, value or alias line")
            if key is None:
                raise TreeError("value before the first key")
            name, kind = m.group(1), m.group(2)
            if key.find(name):
                raise TreeError("%s is defined twice in its key" % name)
            key.values.append(Node(name, TYPES[kind], value_data(kind, (m.group(3) or "").strip())))
        except TreeError as e:
            raise TreeError("line %d: %s" % (number_, e))
    return root


def flatten(root):
    nodes = []

    def visit(node):
        nodes.append(node)
        for c in node.children():
            visit(c)

    visit(root)
    return nodes


def c_string(text):
    out = '"'
    for ch in text:
        if ch in '"\\':
            out += "\\" + ch
        elif " " <= ch <= "~":
            out += ch
        else:
            out += "\\%03o" % ord(ch)
    return out + '"'


def emit(root, source):
    nodes = flatten(root)
    index = {id(n): i for i, n in enumerate(nodes)}
    ref = lambda n: "&reg_builtin_nodes[%d]" % index[id(n)] if n is not None else "0"
    out = ["// Generated from %s by registry_tree.py; edit that file instead." % source,
           '#include "controller/registry/registry_internal.h"', "", "namespace {", ""]
    for i, n in enumerate(nodes):
        if n.data:
            out.append("const unsigned char data_%d[%d] = {%s};" % (
                i, len(n.data), ", ".join("0x%02x" % b for b in n.data)))
    out += ["", "}  // namespace", "",
            "RegNode reg_builtin_nodes[%d];" % len(nodes),
            "const int reg_builtin_node_count = %d;" % len(nodes), "",
            "const RegNode reg_builtin_template[%d] = {" % len(nodes)]
    for i, n in enumerate(nodes):
        parent_children = None
        for p in nodes:
            if any(c is n for c in p.children()):
                parent_children = p.children()
        sibling = None
        if parent_children:
            pos = [j for j, c in enumerate(parent_children) if c is n][0]
            if pos + 1 < len(parent_children):
                sibling = parent_children[pos + 1]
        first = n.children()[0] if n.children() else None
        data = "data_%d" % i if n.data else "0"
        out.append("    {%s, %s, 0, 0, %d, %d, %s, %s}," % (
            ref(sibling), ref(first), n.type, len(n.data), data, c_string(n.name)))
    out += ["};", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        with open(argv[1], encoding="latin-1") as f:
            root = parse(f)
    except (OSError, TreeError) as e:
        sys.stderr.write("%s: %s\n" % (argv[1], e))
        return 1
    text = emit(root, argv[1].rsplit("/", 1)[-1])
    with open(argv[2], "w", encoding="latin-1") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
