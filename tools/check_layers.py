#!/usr/bin/env python3
"""Keeps the program's layers one-way.

    tools/check_layers.py [--root DIR] [--qt-headers DIR]

Fails, naming file and line, on:
  - an #include of a project file from a folder the including folder may
    not use (the table LAYERS below);
  - in the layers below the widgets, a Qt header from a module other than
    QtCore and QtGui (no <QWidget>, <QApplication>, <QtWidgets/...>, no
    Designer form header);
  - a target_link_libraries line of a folder's CMakeLists.txt that links a
    project library the folder may not use;
  - two files whose paths differ only by letter case (a clone on a
    case-insensitive file system would lose one).
tests/ and bench/ may include anything. Files are the ones git tracks when
DIR is a git work tree (with new files not yet added), otherwise every file
under DIR.
"""

import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

PLATFORM = ["platform/codecs", "platform/metafile", "platform/picture", "platform/textfile", "platform/widgets"]

# Folder -> the other folders it may include.
LAYERS = {
    "platform/codecs": [],
    "platform/metafile": ["platform/codecs"],
    "platform/picture": ["platform/codecs", "platform/metafile"],
    "platform/textfile": ["platform/codecs"],
    "platform/widgets": ["platform/codecs", "platform/picture", "platform/textfile"],
    "scan": PLATFORM,
    "export": PLATFORM + ["scan"],
    "shell": PLATFORM + ["scan", "export"],
    "tools/jpeg_encoder": [],
    "tools/scangen": PLATFORM + ["scan", "tools/jpeg_encoder"],
}

# Layers that draw pictures but never make windows.
QT_GUI_ONLY = {"platform/codecs", "platform/metafile", "platform/picture", "platform/textfile"}
QT_ALLOWED_MODULES = {"QtCore", "QtGui"}
# Used when no Qt headers are installed to look a class name up in.
KNOWN_WIDGET_HEADERS = {
    "QAction", "QApplication", "QCheckBox", "QComboBox", "QDialog", "QFileDialog", "QLabel", "QLineEdit",
    "QMainWindow", "QMdiArea", "QMdiSubWindow", "QMenu", "QMenuBar", "QMessageBox", "QPushButton",
    "QScrollArea", "QSpinBox", "QStatusBar", "QToolBar", "QToolButton", "QWidget", "QtWidgets",
}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".cxx"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
LINK = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)
ADD_TARGET = re.compile(r"add_(?:library|executable)\s*\(\s*([A-Za-z0-9_.+-]+)")


def layer_of(path):
    """The layer folder a project-relative path lies in, or None."""
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            return layer
    return None


def project_files(root):
    try:
        # Tracked files and new ones not yet added, as they are on disk.
        out = subprocess.run(["git", "-C", str(root), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, check=True)
        if out.stdout:
            return sorted({p for p in out.stdout.decode().split("\0") if p and (root / p).is_file()})
    except (OSError, subprocess.CalledProcessError):
        pass
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
        for name in filenames:
            files.append(Path(dirpath, name).relative_to(root).as_posix())
    return files


def find_qt_headers(given):
    if given:
        return Path(given) if (Path(given) / "QtCore").is_dir() else None
    for candidate in sorted(Path("/usr/include").glob("*/qt6")) + [Path("/usr/include/qt6")]:
        if (candidate / "QtCore").is_dir():
            return candidate
    return None


def qt_module_of(header, qt_headers):
    """The Qt module a <Q...> header belongs to, None when it is not Qt's."""
    if "/" in header:
        first = header.split("/")[0]
        return first if re.fullmatch(r"Qt[A-Z][A-Za-z]*", first) else None
    if not re.fullmatch(r"Q[A-Za-z0-9]*", header):
        return None
    if qt_headers is not None and (qt_headers / header).is_dir():
        return header  # the whole module, e.g. <QtWidgets>
    if qt_headers is not None:
        for module_dir in sorted(qt_headers.glob("Qt*")):
            if (module_dir / header).is_file():
                return module_dir.name
        return None
    return "QtWidgets" if header in KNOWN_WIDGET_HEADERS else None


def included_path(source, name, root):
    """Project-relative path of a quoted include: beside the includer, then from the root."""
    beside = (Path(source).parent / name).as_posix()
    if (root / beside).is_file():
        return os.path.normpath(beside)
    return os.path.normpath(name)


def check_includes(root, files, qt_headers):
    faults = []
    for source in files:
        layer = layer_of(source)
        if layer is None or Path(source).suffix not in SOURCE_SUFFIXES or not (root / source).is_file():
            continue
        allowed = {layer, *LAYERS[layer]}
        text = (root / source).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = f"{source}:{number}"
            if kind == '"' and re.fullmatch(r"ui_\w+\.h", Path(name).name) and layer in QT_GUI_ONLY:
                faults.append(f"{where}: {layer} includes the Designer form header {name} (Qt Widgets)")
                continue
            if kind == '"' or layer_of(name):
                target = layer_of(included_path(source, name, root)) if kind == '"' else layer_of(name)
                if target is not None and target not in allowed:
                    faults.append(f"{where}: {layer} may not include {name} ({target})")
                continue
            if layer in QT_GUI_ONLY:
                module = qt_module_of(name, qt_headers)
                if module is not None and module not in QT_ALLOWED_MODULES:
                    faults.append(f"{where}: {layer} may use Qt Core and Gui only, not <{name}> ({module})")
    return faults


def check_links(root, files):
    """Direct links between the project's libraries agree with the table."""
    folder_of_target = {}
    lists = [f for f in files if Path(f).name == "CMakeLists.txt" and layer_of(str(Path(f).parent))]
    for cmake in lists:
        for target in ADD_TARGET.findall((root / cmake).read_text(encoding="utf-8")):
            folder_of_target[target] = layer_of(str(Path(cmake).parent))
    faults = []
    for cmake in lists:
        layer = layer_of(str(Path(cmake).parent))
        allowed = {layer, *LAYERS[layer]}
        text = (root / cmake).read_text(encoding="utf-8")
        for match in LINK.finditer(text):
            number = text.count("\n", 0, match.start()) + 1
            for word in match.group(1).split()[1:]:
                target = folder_of_target.get(word)
                if target is not None and target not in allowed:
                    faults.append(f"{cmake}:{number}: {layer} may not link {word} ({target})")
    return faults


def check_case(files):
    seen = {}
    faults = []
    paths = set(files)
    for f in files:  # folders too: "Scan/a.h" and "scan/b.h" collide on such a file system
        parts = f.split("/")
        paths.update("/".join(parts[:i]) for i in range(1, len(parts)))
    for path in sorted(paths):
        other = seen.setdefault(path.lower(), path)
        if other != path:
            faults.append(f"{path}: differs from {other} only by letter case")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=Path(__file__).resolve().parent.parent, type=Path)
    parser.add_argument("--qt-headers", help="Qt's include folder (holding QtCore, QtGui, QtWidgets...)")
    args = parser.parse_args(argv)
    root = args.root.resolve()
    files = project_files(root)
    faults = check_includes(root, files, find_qt_headers(args.qt_headers))
    faults += check_links(root, files)
    faults += check_case(files)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s); the rule is in {Path(__file__).name}", file=sys.stderr)
        return 1
    print(f"layers ok ({len(files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
