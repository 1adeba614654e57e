#!/usr/bin/env python3
"""The tree generator: a small description becomes the node table, and bad
lines are refused with their line number."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "registry_tree.py")


def generate(text):
    with tempfile.TemporaryDirectory() as d:
        src, out = os.path.join(d, "t.tree"), os.path.join(d, "t.cpp")
        with open(src, "w") as f:
            f.write(text)
        r = subprocess.run([sys.executable, GENERATOR, src, out], capture_output=True, text=True,
                           timeout=30)
        code = ""
        if r.returncode == 0:
            with open(out) as f:
                code = f.read()
        return r.returncode, r.stderr, code


class Generator(unittest.TestCase):
    def test_small_tree(self):
        rc, err, code = generate('alias (k) = HKEY_LOCAL_MACHINE\\A\n'
                                 '[HKEY_LOCAL_MACHINE]\n[(k)]\n"t" text "x\\y"\n'
                                 '"n" number 258\n"r" response 2 1 300\n[(k)\\B]\n')
        self.assertEqual(rc, 0, err)
        self.assertIn("RegNode reg_builtin_nodes[7];", code)
        # Values of a key come before its subkeys, in the order written.
        self.assertIn('{&reg_builtin_nodes[4], 0, 0, 0, 1, 4, data_3, "t"}', code)
        self.assertIn("{0x78, 0x5c, 0x79, 0x00}", code)
        self.assertIn("{0x02, 0x01, 0x00, 0x00}", code)
        self.assertIn("{0x02, 0x01, 0x2c, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}", code)
        self.assertIn('{0, 0, 0, 0, 0, 0, 0, "B"}', code)

    def test_bad_lines_are_refused(self):
        cases = [
            ('[HKEY_LOCAL_MACHINE]\n[HKEY_LOCAL_MACHINE\\X\\Y]\n', "line 2: parent"),
            ('[K]\n"a" text "1"\n"A" text "2"\n', "line 3: A is defined twice"),
            ('[K]\n[k]\n', "line 2: key k is empty or defined twice"),
            ('"a" text "1"\n', "line 1: value before the first key"),
            ('[K]\n"a" binary 1g\n', "line 2: not a number"),
            ('[K]\n"a" binary8 256\n', "line 2: 256 does not fit"),
            ('[K]\n"a" text "x"y"\n', "line 2: a text must be one quoted string"),
            ('[K]\n"a" float 1\n', "line 2: not a key, value or alias line"),
        ]
        for text, message in cases:
            rc, err, _ = generate(text)
            self.assertEqual(rc, 1, text)
            self.assertIn(message, err, text)


if __name__ == "__main__":
    unittest.main()
