#!/usr/bin/env python3
"""scripts/include-cycles.py on small trees: what it must find, and what it must let pass."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "include-cycles.py")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class IncludeCycles(unittest.TestCase):
    def test_findings(self):
        cases = {
            "two headers": ({"a/A.h": '#include "a/B.h"\n', "a/B.h": '#include "a/A.h"\n'},
                            ["files include each other: a/A a/B"]),
            # A header and its source are one unit.
            "through a source file": ({"a/A.h": "", "a/A.cpp": '#include "a/B.h"\n', "a/B.h": "",
                                       "a/B.cpp": '#include "A.h"\n'},
                                      ["files include each other: a/A a/B"]),
            "folders only": ({"x/One.h": '#include "y/Two.h"\n', "y/Two.h": "",
                              "y/Three.cpp": '#include "x/Four.h"\n', "x/Four.h": ""},
                             ["folders include each other: x y"]),
            "internal headers": ({"c/Jpeg.cpp": "#include <stdio.h>\n#include <jpegint.h>\n",
                                  "c/Qt.cpp": "#include <QtCore/private/qobject_p.h>\n",
                                  "c/Own.h": '  #  include "qwidget_p.h"\n'},
                                 ["c/Jpeg.cpp includes the internal header <jpegint.h>",
                                  "c/Own.h includes the internal header <qwidget_p.h>",
                                  "c/Qt.cpp includes the internal header <QtCore/private/qobject_p.h>"]),
        }
        for name, (files, findings) in cases.items():
            with self.subTest(name):
                status, out = run(files)
                self.assertEqual(status, 1)
                self.assertEqual(sorted(out.splitlines()), sorted(findings))

    def test_passes(self):
        cases = {
            "a chain": {"a/A.h": '#include "a/B.h"\n', "a/B.h": '#include "b/C.h"\n', "b/C.h": "#include <vector>\n"},
            "a unit including its own header": {"a/A.h": "", "a/A.cpp": '#include "a/A.h"\n'},
            "an include of no file of the tree": {"a/A.h": '#include "Missing.h"\n'},
            "build trees and the fuzz corpus": {"build/A.h": '#include "build/B.h"\n', "build/B.h": '#include "build/A.h"\n',
                                                "build-asan/j.c": "#include <jpegint.h>\n",
                                                "out/CMakeCache.txt": "", "out/j.c": "#include <jpegint.h>\n",
                                                "fuzz/corpus/x.c": "#include <jpegint.h>\n"},
        }
        for name, files in cases.items():
            with self.subTest(name):
                self.assertEqual(run(files), (0, ""))


if __name__ == "__main__":
    unittest.main()
