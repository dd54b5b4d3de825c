#!/usr/bin/env python3
"""packaging/debian_changelog.py: the Debian changelog made from a
CHANGELOG.md, read back by dpkg-parsechangelog."""

import gzip
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "packaging" / "debian_changelog.py"
MAINTAINER = "Tramivo <tramivo@tramivo.example.org>"

SAMPLE = """# Changelog

Text about the file, with a `## 9.9 - 2000-01-01` example in it.

## Unreleased

- Not in any package yet.

## 1.1 - 2027-02-03

- A short item.
- A long item that goes on and on about `quoted` names so that it has to be
  wrapped, continued on a second line of the source and then some more words
  to pass eighty columns.

## 1.0 - 2026-12-15

- First release.
"""


class DebianChangelog(unittest.TestCase):
    def make(self, text):
        with tempfile.TemporaryDirectory() as tmp:
            source, out = Path(tmp, "CHANGELOG.md"), Path(tmp, "changelog.gz")
            source.write_text(text, encoding="utf-8")
            run = subprocess.run([sys.executable, str(SCRIPT), str(source), str(out), "tramivo", MAINTAINER],
                                 capture_output=True, text=True)
            return run, (out.read_bytes() if out.exists() else None)

    def test_releases_become_entries_newest_first_without_unreleased(self):
        run, data = self.make(SAMPLE)
        self.assertEqual(run.returncode, 0, run.stderr)
        text = gzip.decompress(data).decode("utf-8")
        self.assertEqual(text.splitlines()[0], "tramivo (1.1) unstable; urgency=medium")
        self.assertIn(f" -- {MAINTAINER}  Wed, 03 Feb 2027 00:00:00 +0000", text)
        self.assertIn("tramivo (1.0) unstable; urgency=medium", text)
        self.assertNotIn("Not in any package", text)
        self.assertNotIn("9.9", text)
        self.assertNotIn("`", text)
        self.assertIn("  * A short item.\n  * A long item", text)
        for line in text.splitlines():
            self.assertLess(len(line), 80, line)
        # The item's continuation and its wrapping stay one item.
        self.assertEqual(text.count("  * "), 3)

        # No time stamp in the gzip header (reproducible packages).
        self.assertEqual(data[4:8], b"\0\0\0\0")

        with tempfile.TemporaryDirectory() as tmp:
            plain = Path(tmp, "changelog")
            plain.write_text(text, encoding="utf-8")
            parsed = subprocess.run(["dpkg-parsechangelog", "-l", str(plain), "--all"], capture_output=True,
                                    text=True)
        self.assertEqual(parsed.returncode, 0, parsed.stderr)
        self.assertIn("Version: 1.1", parsed.stdout)
        self.assertEqual(parsed.stderr.strip(), "")

    def test_no_release_is_an_error(self):
        run, data = self.make("# Changelog\n\n## Unreleased\n\n- Something.\n")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("no release section", run.stderr)

    def test_the_project_changelog_gives_the_project_version(self):
        cmake = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
        version = cmake.split("project(Tramivo VERSION ", 1)[1].split()[0]
        run, data = self.make((ROOT / "CHANGELOG.md").read_text(encoding="utf-8"))
        self.assertEqual(run.returncode, 0, run.stderr)
        first = gzip.decompress(data).decode("utf-8").splitlines()[0]
        self.assertEqual(first, f"tramivo ({version}) unstable; urgency=medium")


if __name__ == "__main__":
    unittest.main()
