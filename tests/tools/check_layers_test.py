#!/usr/bin/env python3
"""tools/check_layers.py on small trees, each with at most one fault, and on
the project itself."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools" / "check_layers.py"

# A tree that keeps the rule: every layer uses the ones it may.
CLEAN = {
    "platform/codecs/bitmap.h": '#include <QImage>\n#include <QtCore/QString>\n',
    "platform/codecs/CMakeLists.txt": "add_library(lib_codecs STATIC bitmap.h)\n"
    "target_link_libraries(lib_codecs PUBLIC Qt6::Gui)\n",
    "platform/metafile/player.h": '#include "platform/codecs/bitmap.h"\n#include "canvas.h"\n',
    "platform/metafile/canvas.h": "#include <QPainter>\n",
    "platform/metafile/CMakeLists.txt": "add_library(lib_metafile STATIC player.h)\n"
    "target_link_libraries(lib_metafile\n  PUBLIC lib_codecs)\n",
    "platform/picture/load.cpp": '#include "platform/metafile/player.h"\n#include "../codecs/bitmap.h"\n',
    "platform/textfile/textfile.h": '#include "platform/codecs/bitmap.h"\n',
    "platform/widgets/spinedit.h": '#include <QWidget>\n#include "platform/picture/load.h"\n',
    "scan/Childwin.cpp": '#include "ui_Childwin.h"\n#include "platform/widgets/spinedit.h"\n#include <QtWidgets/QMdiArea>\n',
    "export/saveas.cpp": '#include "scan/Childwin.h"\n#include "platform/metafile/player.h"\n',
    "shell/Main.cpp": '#include "export/saveas.h"\n#include "scan/Childwin.h"\n',
    "tools/scangen/scangen.cpp": '#include "scan/line_table.h"\n#include "platform/codecs/bitmap.h"\n',
    "tests/platform/any_test.cpp": '#include "shell/Main.h"\n#include "platform/codecs/bitmap.h"\n',
    "bench/trace.cpp": '#include "shell/Main.h"\n',
    "docs/notes.md": '#include "shell/Main.h"\n',
}

# Stand-in for Qt's include folder: one header per module is enough.
QT = {"QtCore/QString": "", "QtGui/QImage": "", "QtGui/QPainter": "", "QtWidgets/QWidget": "", "QtWidgets/QMdiArea": ""}

# (what the case shows, files added to the clean tree, the fault's file:line, a word the message holds)
FAULTS = [
    ("codecs may not use the metafile player", {"platform/codecs/dib.cpp": '// why\n#include "platform/metafile/player.h"\n'},
     "platform/codecs/dib.cpp:2", "platform/metafile"),
    ("the metafile player may not load pictures", {"platform/metafile/emf.cpp": '#include "platform/picture/load.h"\n'},
     "platform/metafile/emf.cpp:1", "platform/picture"),
    ("an include beside the file is resolved before judging", {"platform/codecs/ico.cpp": '#include "../metafile/canvas.h"\n'},
     "platform/codecs/ico.cpp:1", "platform/metafile"),
    ("widgets may not use the metafile player directly", {"platform/widgets/hints.cpp": '#include "platform/metafile/player.h"\n'},
     "platform/widgets/hints.cpp:1", "platform/metafile"),
    ("the text file sits beside the widgets, not above", {"platform/textfile/t.cpp": '#include "platform/widgets/spinedit.h"\n'},
     "platform/textfile/t.cpp:1", "platform/widgets"),
    ("the scan window may not know the export", {"scan/tracer.cpp": '#include <vector>\n#include "export/saveas.h"\n'},
     "scan/tracer.cpp:2", "export"),
    ("the scan generator may not know the export", {"tools/scangen/main.cpp": '#include "export/mesh_walk.h"\n'},
     "tools/scangen/main.cpp:1", "export"),
    ("the export may not know the shell", {"export/mesh_walk.h": '#  include "shell/Main.h"\n'},
     "export/mesh_walk.h:1", "shell"),
    ("a project path in angle brackets counts too", {"platform/codecs/jpeg.cpp": "#include <scan/Childwin.h>\n"},
     "platform/codecs/jpeg.cpp:1", "scan"),
    ("codecs may not use a widget", {"platform/codecs/bmp.cpp": "#include <QWidget>\n"},
     "platform/codecs/bmp.cpp:1", "QtWidgets"),
    ("the metafile player may not name a Qt Widgets path", {"platform/metafile/text.cpp": "#include <QtWidgets/QMdiArea>\n"},
     "platform/metafile/text.cpp:1", "QtWidgets"),
    ("the whole Qt Widgets module is a widget header", {"platform/picture/x.cpp": "#include <QtWidgets>\n"},
     "platform/picture/x.cpp:1", "QtWidgets"),
    ("a Designer form is a widget", {"platform/textfile/form.cpp": '#include "ui_Main.h"\n'},
     "platform/textfile/form.cpp:1", "Designer"),
    ("a link against a higher layer", {"platform/codecs/CMakeLists.txt": "add_library(lib_codecs STATIC bitmap.h)\n\n"
                                       "target_link_libraries(lib_codecs PUBLIC Qt6::Gui lib_metafile)\n"},
     "platform/codecs/CMakeLists.txt:3", "lib_metafile"),
    ("two files differ only by case", {"shell/main.cpp": "int main() {}\n"}, "shell/main.cpp", "letter case"),
    ("two folders differ only by case", {"Scan/extra.h": ""}, "scan", "Scan"),
]


def make_tree(base, files):
    for path, text in files.items():
        (base / path).parent.mkdir(parents=True, exist_ok=True)
        (base / path).write_text(text)


def run_check(root, qt=None):
    command = [sys.executable, str(CHECK), "--root", str(root)]
    if qt is not None:
        command += ["--qt-headers", str(qt)]
    return subprocess.run(command, capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.qt = Path(self.dir.name) / "qt"
        make_tree(self.qt, QT)

    def tearDown(self):
        self.dir.cleanup()

    def tree(self, name, extra):
        root = Path(self.dir.name) / name
        make_tree(root, {**CLEAN, **extra})
        return root

    def test_a_tree_that_keeps_the_rule_passes(self):
        result = run_check(self.tree("clean", {}), self.qt)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_fault_fails_and_names_file_and_line(self):
        for index, (what, extra, where, word) in enumerate(FAULTS):
            with self.subTest(what):
                result = run_check(self.tree(f"case{index}", extra), self.qt)
                self.assertEqual(result.returncode, 1, result.stdout)
                faults = result.stdout.splitlines()
                self.assertEqual(len(faults), 1, result.stdout)
                self.assertTrue(faults[0].startswith(where + ":"), faults[0])
                self.assertIn(word, faults[0])

    def test_without_qt_headers_the_common_widget_headers_are_still_known(self):
        root = self.tree("noqt", {"platform/codecs/box.cpp": "#include <QString>\n#include <QMessageBox>\n"})
        result = run_check(root, Path(self.dir.name) / "no-such-folder")
        self.assertEqual(result.returncode, 1)
        self.assertIn("platform/codecs/box.cpp:2:", result.stdout)

    def test_the_project_keeps_the_rule(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
