#!/usr/bin/env python3
"""The include check on small trees of its own: each include, however written, of a header the
includer's target does not link fails; and, through CMake, building one library runs it.

usage: IncludeArrowsTests.py CMAKE_COMMAND [unittest arguments]
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "cmake", "check-include-arrows.py")
CMAKE = "cmake"


def write(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def run(*args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


class CheckTest(unittest.TestCase):
    """Low owns Low/Low.h; High links Low; Other links nothing; Tests is a program linking Other."""

    def check(self, files, target=None):
        with tempfile.TemporaryDirectory() as root:
            root = os.path.realpath(root)
            base = {
                "Low/Low.h": "#pragma once\n",
                "Low/Low.cpp": '#include "Low/Low.h"\n',
                "High/High.h": "#pragma once\n",
                "Other/Other.h": "#pragma once\n",
                "tests/support/Helper.h": "#pragma once\n",
                "Tests/Main.cpp": "",
                "Alone/main.cpp": "",
                "Alone/Shared.h": "#pragma once\n",
            }
            base.update(files)
            write(root, base)
            os.makedirs(os.path.join(root, "build"))
            table = os.path.join(root, "build", "include-arrows.txt")
            rows = [
                ("Low", "STATIC_LIBRARY", "", ["Low/Low.h", "Low/Low.cpp"]),
                ("High", "STATIC_LIBRARY", "Low Qt6::Core", ["High/High.h", "High/High.cpp"]),
                ("Other", "STATIC_LIBRARY", "", ["Other/Other.h", "Other/Other.cpp"]),
                ("Tests", "EXECUTABLE", "Other", ["Tests/Main.cpp"]),
                ("Alone", "STANDALONE", "", ["Alone/main.cpp", "Alone/Shared.h"]),
            ]
            with open(table, "w", encoding="utf-8") as out:
                for name, kind, links, listed in rows:
                    paths = " ".join(os.path.join(root, f) for f in listed)
                    out.write(f"{name}\t{kind}\t{links}\t{paths}\n")
            args = [sys.executable, CHECK, root, table]
            if target:
                args += ["--target", target, "--stamp", os.path.join(root, "build", "checked")]
            result = run(*args)
            stamp = os.path.join(root, "build", "checked")
            depfile = ""
            if os.path.exists(stamp + ".d"):
                with open(stamp + ".d", encoding="utf-8") as read:
                    depfile = read.read()
            return result, depfile.replace(root + os.sep, "")

    def test_each_include_is_held_to_the_link_line(self):
        cases = [
            ("a linked library's header in quotes", {"High/High.cpp": '#include "Low/Low.h"\n'}, True),
            ("a linked library's header in angle brackets", {"High/High.cpp": "#include <Low/Low.h>\n"}, True),
            ("a header beside it, in quotes", {"High/High.cpp": '#include "High.h"\n'}, True),
            ("an unlinked library's header in quotes", {"Other/Other.cpp": '#include "Low/Low.h"\n'}, False),
            ("an unlinked library's header in angle brackets", {"Other/Other.cpp": "#include <Low/Low.h>\n"}, False),
            ("an unlinked library's header, spaced", {"Other/Other.cpp": "  #  include   <Low/Low.h>\n"}, False),
            ("an unlinked library's header from a header", {"Low/Low.h": '#pragma once\n#include "High/High.h"\n'},
             False),
            ("a system header", {"Other/Other.cpp": "#include <vector>\n#include <QImage>\n"}, True),
            # Angle brackets never look beside the includer, so this is no project file.
            ("a name in angle brackets found only beside it", {"Other/Other.cpp": "#include <High.h>\n",
                                                              "Other/High.h": "#pragma once\n"}, True),
            ("a test helper that includes a linked header", {"Tests/Main.cpp": '#include "support/Helper.h"\n',
                                                            "tests/support/Helper.h": '#include "Other/Other.h"\n'},
             True),
            ("a test helper that includes an unlinked header", {"Tests/Main.cpp": '#include "support/Helper.h"\n',
                                                               "tests/support/Helper.h": "#include <Low/Low.h>\n"},
             False),
            ("a program alone that includes its own files", {"Alone/main.cpp": '#include "Alone/Shared.h"\n'}, True),
            ("a program alone that includes a library's header", {"Alone/main.cpp": '#include "Low/Low.h"\n'}, False),
            ("a program alone whose own header includes a library's",
             {"Alone/main.cpp": '#include "Alone/Shared.h"\n', "Alone/Shared.h": "#include <Other/Other.h>\n"}, False),
        ]
        for name, files, passes in cases:
            with self.subTest(name):
                base = {"High/High.cpp": "", "Other/Other.cpp": ""}
                base.update(files)
                result, _ = self.check(base)
                self.assertEqual(result.returncode == 0, passes, result.stderr)
                if not passes:
                    self.assertIn("includes", result.stderr)

    def test_one_target_is_checked_alone_and_names_every_file_it_read(self):
        files = {"High/High.cpp": '#include <Low/Low.h>\n#include "support/Helper.h"\n',
                 "Other/Other.cpp": '#include "Low/Low.h"\n'}
        result, depfile = self.check(files, target="High")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(depfile.split(), ["build/checked:", "High/High.cpp", "High/High.h", "tests/support/Helper.h"])
        result, _ = self.check(files, target="Other")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('Other/Other.cpp:1: Other includes "Low/Low.h" of Low, which it does not link', result.stderr)


class BuildTest(unittest.TestCase):
    """Through CMake: a library's own build fails on an include it has no arrow for."""

    def test_building_one_library_checks_it(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, {
                "CMakeLists.txt": (
                    "cmake_minimum_required(VERSION 3.25)\nproject(Arrows CXX)\n"
                    "find_package(Python3 REQUIRED COMPONENTS Interpreter)\n"
                    f'include("{ROOT}/cmake/OrvellaModule.cmake")\n'
                    "orvella_library(Low SOURCES Low/Low.cpp Low/Low.h)\n"
                    "orvella_library(Up SOURCES Up/Up.cpp)\n"
                    "orvella_library(Down SOURCES Down/Down.cpp DEPS Low)\n"
                    f'include("{ROOT}/cmake/OrvellaIncludeArrows.cmake")\norvella_check_include_arrows()\n'),
                "Low/Low.h": "#pragma once\ninline int low() { return 1; }\n",
                "Low/Low.cpp": '#include "Low/Low.h"\nint lowToo() { return low(); }\n',
                "Up/Up.cpp": "#include <Low/Low.h>\nint up() { return low(); }\n",
                "Down/Down.cpp": "#include <Low/Low.h>\nint down() { return low(); }\n",
            })
            build = os.path.join(root, "build")
            configured = run(CMAKE, "-S", root, "-B", build, "-G", "Ninja")
            self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
            down = run(CMAKE, "--build", build, "--target", "Down")
            self.assertEqual(down.returncode, 0, down.stdout + down.stderr)
            up = run(CMAKE, "--build", build, "--target", "Up")
            self.assertNotEqual(up.returncode, 0)
            self.assertIn("Up/Up.cpp:1: Up includes <Low/Low.h> of Low, which it does not link", up.stdout + up.stderr)
            # Mended, the same build passes without a new configure.
            write(root, {"Up/Up.cpp": "int up() { return 2; }\n"})
            mended = run(CMAKE, "--build", build, "--target", "Up")
            self.assertEqual(mended.returncode, 0, mended.stdout + mended.stderr)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        CMAKE = sys.argv.pop(1)
    unittest.main()
