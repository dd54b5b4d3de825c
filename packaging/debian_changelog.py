#!/usr/bin/env python3
"""Writes the Debian changelog of the package, gzip-compressed, from the
project's CHANGELOG.md: each `## <version> - <YYYY-MM-DD>` section becomes
an entry, each `- ` item (continued by indented lines) a `  * ` item. The
"Unreleased" section is left out: no package holds it yet.

    debian_changelog.py CHANGELOG.md OUT.gz PACKAGE "NAME <EMAIL>"
"""

import datetime
import gzip
import re
import sys
import textwrap

RELEASE = re.compile(r"^## (\S+) - (\d{4}-\d{2}-\d{2})\s*$")
WIDTH = 79  # lines under 80 columns


def releases(text):
    """[(version, date, [item, ...])] in the file's order (newest first)."""
    found = []
    items = None
    for line in text.splitlines():
        if line.startswith("## "):
            match = RELEASE.match(line)
            items = None
            if match:
                items = []
                found.append((match.group(1), match.group(2), items))
        elif items is not None and line.startswith("- "):
            items.append(line[2:].strip())
        elif items is not None and line.startswith("  ") and items:
            items[-1] += " " + line.strip()
    return found


def entry(package, version, day, items, maintainer):
    date = datetime.datetime.strptime(day, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    lines = [f"{package} ({version}) unstable; urgency=medium", ""]
    for item in items:
        plain = item.replace("`", "")
        lines += textwrap.wrap(plain, WIDTH, initial_indent="  * ", subsequent_indent="    ",
                               break_on_hyphens=False)
    lines += ["", f" -- {maintainer}  {date.strftime('%a, %d %b %Y %H:%M:%S %z')}", ""]
    return "\n".join(lines)


def main():
    source, out, package, maintainer = sys.argv[1:5]
    with open(source, encoding="utf-8") as f:
        found = releases(f.read())
    if not found:
        sys.exit(f"{source}: no release section (## <version> - <YYYY-MM-DD>)")
    text = "\n".join(entry(package, v, d, items, maintainer) for v, d, items in found)
    # No name and no time in the gzip header, so that the package is reproducible.
    with open(out, "wb") as f:
        f.write(gzip.compress(text.encode("utf-8"), compresslevel=9, mtime=0))


if __name__ == "__main__":
    main()
