#!/usr/bin/env python3
"""Spreadsheet exports (tests/data/tables, made by LibreOffice) through every line command.

Usage: table_exports.py QUILLMERE DATA_FOLDER

Each export is read with Python's csv module in its own encoding and delimiter, and so is every
file a command writes from it: each must be a table in the same encoding (its byte-order mark
included) with the header first, and together the outputs must hold every data row, the other
cells unchanged (and the address too where the command writes rows as read: split, dedup,
suppress); the counts printed are of data rows.
"""

import collections
import csv
import io
import os
import subprocess
import sys
import tempfile

QUILLMERE, DATA = sys.argv[1], sys.argv[2]
EXPORTS = {  # file: (encoding, delimiter, options)
    "comma.csv": ("utf-8", ",", []),
    "comma-minimal.csv": ("utf-8", ",", []),
    "semicolon.csv": ("utf-8", ";", []),
    "pipe.csv": ("utf-8", "|", []),
    "gbk.csv": ("gbk", ",", []),
    "unicode-text.txt": ("utf-16", "\t", ["--delimiter", "tab"]),  # a .txt is a table when told
}
COLUMN = 1  # 邮箱
AS_READ = {"split", "dedup", "suppress"}


def rows_of(path, encoding, delimiter):
    with open(path, "rb") as f:
        data = f.read()
    if encoding == "utf-16" and not data.startswith(b"\xff\xfe"):
        raise SystemExit(f"{path}: no UTF-16 byte-order mark")
    return list(csv.reader(io.StringIO(data.decode(encoding), newline=""), delimiter=delimiter))


def others(row):
    return tuple(row[:COLUMN] + row[COLUMN + 1 :])


def run(args, cwd):
    done = subprocess.run([QUILLMERE, "-q"] + args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"quillmere {' '.join(args)}: {done.returncode} {done.stderr}")
    return done.stdout


def check(name, command, folder, encoding, delimiter, options):
    ext = os.path.splitext(name)[1]
    files = {
        "format": ["m", "r"], "correct": ["m", "r"], "common": ["m", "r"], "clean": ["c", "j"],
        "dedup": ["k", "d"], "suppress": ["k", "x"],
    }.get(command, [])
    args = [command, name] + [f + ext for f in files] + options
    if command == "suppress":
        args = ["suppress", name, "k" + ext, "x" + ext, "--list", "list.txt"] + options
    if command == "split":
        os.mkdir(os.path.join(folder, "split"))
        args = ["split", name, "split/s" + ext, "rest" + ext] + options
    said = run(args, folder)
    table = rows_of(os.path.join(folder, name), encoding, delimiter)
    header, data = table[0], table[1:]
    outputs = [os.path.join(folder, f + ext) for f in files] if command != "split" else (
        [os.path.join(folder, "rest" + ext)] + [os.path.join(folder, "split", f) for f in os.listdir(
            os.path.join(folder, "split"))])
    written = []
    for output in outputs:
        rows = rows_of(output, encoding, delimiter)
        if rows[:1] != [header]:
            raise SystemExit(f"{name} {command}: {output} does not begin with the header")
        written += rows[1:]
    if int(said.split()[0]) != len(data):
        raise SystemExit(f"{name} {command}: counted {said.split()[0]} rows of {len(data)}")
    if command in AS_READ:
        same = collections.Counter(map(tuple, written)) == collections.Counter(map(tuple, data))
    elif command == "clean":  # a field of several addresses gives a row for each
        same = set(map(others, written)) == set(map(others, data)) and len(written) >= len(data)
    else:
        same = collections.Counter(map(others, written)) == collections.Counter(map(others, data))
    if not same:
        raise SystemExit(f"{name} {command}: the rows written are not the rows read")


def main():
    commands = ["format", "correct", "common", "split", "dedup", "suppress", "clean", "stats"]
    for name, (encoding, delimiter, options) in EXPORTS.items():
        for command in commands:
            with tempfile.TemporaryDirectory(prefix="quillmere-exports-") as folder:
                with open(os.path.join(DATA, name), "rb") as f, open(os.path.join(folder, name), "wb") as g:
                    g.write(f.read())
                with open(os.path.join(folder, "list.txt"), "w") as f:
                    f.write("zhangsan@qq.com\n@163.com\n")
                if command == "stats":
                    said = run(["stats", name, "--csv"] + options, folder)
                    if "qq.com," not in said:
                        raise SystemExit(f"{name} stats: no qq.com in {said!r}")
                    continue
                check(name, command, folder, encoding, delimiter, options)
    print(f"{len(EXPORTS)} exports through {len(commands)} commands")


if __name__ == "__main__":
    main()
