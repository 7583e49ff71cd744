#!/usr/bin/env python3
"""Writes the System.db of a new site: its version row and the settings
given as NAME=VALUE arguments. Used by run.sh on a first run and by soak.sh.

    python3 scripts/new_site.py DATA/System.db SiteName=Mine AutoStart=Yes ...
"""
import sqlite3
import sys

if len(sys.argv) < 2 or any("=" not in a for a in sys.argv[2:]):
    sys.exit("usage: new_site.py SYSTEM_DB NAME=VALUE ...")
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);
INSERT INTO Meta VALUES ('Version', '7.00');
CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);
""")
db.executemany("INSERT INTO Settings VALUES (?, ?)", [a.split("=", 1) for a in sys.argv[2:]])
db.commit()
