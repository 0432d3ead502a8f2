"""The floors check that every build runs (scripts/check_layers.py): an include may
only run to the room's own floor or below, every file lies in a listed room, and the
test helpers under support/ are for test files only."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check_layers.py")

README = """# A project

### Floors

    1  base                 what everything stands on
    2  mid, side            two rooms beside each other
    3  top/flow             the driver

## Next section
"""


class FloorsCheck(unittest.TestCase):
    def check(self, files):
        """Runs the check over a tree of `files` (path -> text); returns (exit code, output)."""
        with tempfile.TemporaryDirectory() as tree:
            readme = os.path.join(tree, "README.md")
            with open(readme, "w") as f:
                f.write(README)
            for path, text in files.items():
                full = os.path.join(tree, "src", path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, CHECK, readme, os.path.join(tree, "src")],
                                  capture_output=True, text=True, timeout=60)
            return done.returncode, done.stdout

    def test_includes_that_run_down_or_stay_in_the_room_pass(self):
        code, out = self.check({
            "base/a.h": "#pragma once\n",
            "mid/b.cpp": '#include "mid/b.h"\n#include "base/a.h"\n#include <string>\n',
            "mid/b.h": "#pragma once\n",
            "top/flow/main.cpp": '#include "mid/b.h"\n#include "side/c.h"\n',
            "side/c.h": "#pragma once\n",
            "mid/b_test.cpp": '#include "support/helper.h"\n',
        })
        self.assertEqual((0, ""), (code, out))

    def test_each_wrong_include_or_file_is_named_and_fails_the_build(self):
        cases = (
            ("base/a.cpp", '#include "mid/b.h"\n', "base -> mid (mid/b.h)"),
            ("mid/b.cpp", '\n#include "side/c.h"\n', ":2: mid -> side (side/c.h)"),
            ("mid/b.cpp", '#include "top/flow/main_win.h"\n', "mid -> top/flow"),
            ("mid/b.cpp", '#include "support/helper.h"\n', "mid -> test support (support/helper.h)"),
            ("other/d.cpp", "", "in no room of the floors table"),
        )
        for path, text, named in cases:
            with self.subTest(path=path, text=text):
                code, out = self.check({path: text})
                self.assertEqual(1, code, out)
                self.assertIn(named, out)
                self.assertIn("1 includes run upwards", out)

    def test_the_project_stands_on_its_floors(self):
        done = subprocess.run([sys.executable, CHECK, os.path.join(ROOT, "README.md"), os.path.join(ROOT, "src")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(0, done.returncode, done.stdout)


if __name__ == "__main__":
    unittest.main()
