#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own.

Usage: check_layers.py SRC_DIR

Each folder of SRC_DIR may include its own headers and those of the folders
listed for it below; every other include of a project header is reported as
"file: includes header (folder may include: ...)". A folder that is not in the
table is reported too, so that a new folder is given its place before it grows
includes nobody checked.
"""

import os
import re
import sys

# From the bottom up. A folder may include the folders named for it, and
# nothing above.
BOTTOM = {"core"}
SMS = BOTTOM | {"sms"}
STORE = SMS | {"store"}
# The interface texts keep their table in the database: they sit on the store.
# What the store itself writes in the user's language it takes through a
# text source declared in core.
TEXTS = STORE | {"i18n"}
SETTINGS = TEXTS | {"settings"}
# The engines, in the order in which they use one another: the address book
# and the mail and user stores serve the modems, the modems serve intake
# (the serial line, the destination check), and the schedule runs jobs that
# go through all of them.
MAIL = SETTINGS | {"mail"}
USERS = SETTINGS | {"users"}
CONTACTS = SETTINGS | {"contacts"}
MODEM = MAIL | CONTACTS | {"modem"}
INTAKE = MODEM | USERS | {"intake"}
SCHEDULE = INTAKE | {"schedule"}
# The file gateway feeds the intake's file buffer.
FILES = INTAKE | {"files"}
# The remote clients' server speaks through the program's own sockets and
# lets in users with the remote flag.
REMOTE = INTAKE | {"remote"}
# The reports read the store and the archives and write in the user's language.
REPORTS = USERS | {"reports"}
# The single-instance check and the hand-over to the launcher need nothing
# but the folders they are given.
INSTANCE = BOTTOM | {"instance"}
# Import and export of messages queue texts as the intake and the contacts do.
EXCHANGE = INTAKE | {"exchange"}
ENGINES = SCHEDULE | FILES | REMOTE | REPORTS | INSTANCE | EXCHANGE
# The engine object owns every engine; the headless program runs it.
ENGINE_OBJECT = ENGINES | {"engine"}
HEADLESS = ENGINE_OBJECT | {"headless"}
# The launcher reads settings and texts from the main database, nothing more.
LAUNCHER = TEXTS | {"launcher"}
# The windows: the field editor, then each feature's windows, then the main
# window, which may show every one of them.
WIDGETS = ENGINE_OBJECT | {"widgets"}

MAY_INCLUDE = {
    "core": BOTTOM,
    "sms": SMS,
    "store": STORE,
    "i18n": TEXTS,
    "settings": SETTINGS,
    "mail": MAIL,
    "users": USERS,
    "contacts": CONTACTS,
    "modem": MODEM,
    "intake": INTAKE,
    "schedule": SCHEDULE,
    "files": FILES,
    "remote": REMOTE,
    "reports": REPORTS,
    "instance": INSTANCE,
    "exchange": EXCHANGE,
    "engine": ENGINE_OBJECT,
    "headless": HEADLESS,
    "widgets": WIDGETS,
    "launcher": LAUNCHER,
}
# A feature's windows sit beside its engine, in its ui/ folder.
for feature in ("contacts", "users", "schedule", "settings", "reports", "launcher", "i18n"):
    MAY_INCLUDE[feature + "/ui"] = WIDGETS | {feature + "/ui"}
MAY_INCLUDE["launcher/ui"] |= LAUNCHER
MAY_INCLUDE["app"] = WIDGETS | {f for f in MAY_INCLUDE if f.endswith("/ui")} | {"app"}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")


def folder_of(path_in_src):
    """The layer folder of a path below src/: "schedule/ui" or "modem"."""
    parts = path_in_src.split("/")
    if len(parts) > 2 and parts[1] == "ui":
        return parts[0] + "/ui"
    return parts[0]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = os.path.abspath(argv[1])
    label = os.path.basename(src)
    top_folders = {e for e in os.listdir(src) if os.path.isdir(os.path.join(src, e))}
    faults = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            if "/" not in rel:
                continue
            own = folder_of(rel)
            allowed = MAY_INCLUDE.get(own)
            if allowed is None:
                faults.append(f"{label}/{rel}: folder {own} has no place in the layer table")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    header = m.group(1)
                    if header.split("/")[0] not in top_folders:
                        continue  # a system or library header
                    target = folder_of(header)
                    if target not in allowed:
                        faults.append(
                            f"{label}/{rel}:{number}: includes {header} "
                            f"({own} may include: {', '.join(sorted(allowed))})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
