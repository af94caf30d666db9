#!/usr/bin/env python3
"""Writes data/texts-earlier.tsv: every distinct row that a version of
data/texts.tsv in the history of REVISION (default: main) shipped.

Databases filled before the program kept a record of the texts it shipped are
brought up to date by these rows: a text that equals one of them is the
program's, any other text is the user's. The file is made once, from the
versions that shipped without that record; later versions need not be added.
"""
import subprocess
import sys
from pathlib import Path

root = Path(__file__).resolve().parent.parent
revision = sys.argv[1] if len(sys.argv) > 1 else "main"


def git(*args):
    return subprocess.run(["git", "-C", str(root), *args], check=True,
                          capture_output=True).stdout


commits = git("log", "--format=%H", revision, "--", "data/texts.tsv").decode().split()
rows = set()
for commit in commits:
    text = git("show", f"{commit}:data/texts.tsv").decode("utf-8")
    for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n"):
        fields = line.split("\t")
        if len(fields) > 1 and "ID" in fields[0].upper():
            rows.add((fields[0].upper(), tuple(fields[1:])))

with open(root / "data" / "texts-earlier.tsv", "w", encoding="utf-8", newline="") as out:
    for ident, texts in sorted(rows):
        out.write("\t".join((ident, *texts)) + "\r\n")
print(f"{len(rows)} rows from {len(commits)} versions", file=sys.stderr)
