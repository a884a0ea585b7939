#!/usr/bin/env python3
"""Every table command against a plain reference, on random tables.

Usage: table_reference.py QUILLMERE [SEED] [TABLES]

Each table is generated with Python's csv rules (checked by reading it back with the csv
module) in one of the delimiters, quoting styles, line breaks and encodings; some rows are too
short for the address column and some lines are empty. What each table command writes is
compared, byte for byte and on one and on several threads, with what the plain command makes of
the bare address column, joined back to the rows:
- format, correct, common, suppress, clean and split are run on the distinct addresses, each
  after a sentinel line whose fate is known, so that the outputs tell where each address went
  and what it became;
- dedup is compared with the first occurrence of each address key (no blanks at the ends,
  ASCII letters lower-cased);
- stats prints the same as the plain stats on the column.
"""

import csv
import io
import os
import random
import subprocess
import sys
import tempfile

QUILLMERE = sys.argv[1]
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else random.randrange(1 << 30)
TABLES = int(sys.argv[3]) if len(sys.argv) > 3 else 30

ADDRESSES = [
    "a@qq.com", "A@QQ.COM", "b@gmail.com", " c@163.com", "x@example.com", "d.e@yahoo.com.cn", "-x@b.com",
    "bad", "", "f@@qq.com", "g @qq.com", "h@qq.con", "张三@qq.com", "i..j@sina.com", "k@gmial.com",
    "info@qq.com", "m@example.org.", "o@hotmail.com", 'q"@qq.com', "r,s@qq.com", "t;u@qq.com",
    "v|w@qq.com", "Name <y@qq.com>", "z1@qq.com z2@gmail.com", "mailto:p@163.com", "w@gmail.com ",
]
OTHER_CELLS = ["张三", "Li, Si", 'say "hi"', "", "北京", "line\nbreak", "x\r\ny", "2024-01-02", "a;b", "p|q", "tab\there"]
HEADER_NAMES = ["email", "E-Mail", "邮箱", "Email Address", "MAIL", "电子邮件", "邮件地址"]
DOMAINS = ["qq.com", "gmail.com", "163.com", "hotmail.com", "sina.com"]
SUPPRESSED = ["a@qq.com", "@163.com", "o@hotmail.com"]
SENTINEL = "sentinel@qq.com"
SPLIT_SENTINEL = "sentinel@sentinel.invalid"
ENCODINGS = ["utf-8", "utf-8-sig", "utf-16-le", "utf-16-be", "gbk"]
DELIMITERS = [",", ";", "\t", "|"]
DELIMITER_NAMES = {",": "comma", ";": "semicolon", "\t": "tab", "|": "pipe"}

# The output where a command puts rows without an address, and its files.
COMMANDS = {
    "format": ["m", "r"], "correct": ["m", "r"], "common": ["m", "r"], "suppress": ["k", "x"],
    "clean": ["c", "j"], "split": [], "dedup": ["k", "d"],
}
REST = {"format": "r", "correct": "r", "common": "r", "suppress": "k", "clean": "j", "dedup": "d"}


class Mismatch(Exception):
    pass


def run(args, cwd):
    done = subprocess.run([QUILLMERE, "-q"] + args, cwd=cwd, capture_output=True)
    if done.returncode != 0:
        raise Mismatch(f"quillmere {' '.join(args)} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return done.stdout


def render(value, quoted, delimiter):
    if quoted or any(c in value for c in f'"\r\n{delimiter}'):
        return '"' + value.replace('"', '""') + '"'
    return value


class Table:
    """A generated table: its rows as (value, quoted) cells, and how it is written."""

    def __init__(self, rnd):
        self.delimiter = rnd.choice(DELIMITERS)
        self.encoding = rnd.choice(ENCODINGS)
        self.line_break = rnd.choice(["\r\n", "\n"])
        self.quoting = rnd.choice(["minimal", "all", "random"])
        self.width = rnd.randint(1, 5)
        self.column = rnd.randrange(self.width)
        self.header = rnd.random() < 0.8
        self.rows = []
        if self.header:
            names = [f"col{i}" for i in range(self.width)]
            names[self.column] = rnd.choice(HEADER_NAMES)
            self.rows.append([self.cell(rnd, name) for name in names])
        for _ in range(rnd.randint(0, 40)):
            kind = rnd.random()
            if kind < 0.05:
                self.rows.append([])  # an empty line
                continue
            width = self.column if kind < 0.12 else self.width + (1 if kind > 0.95 else 0)
            cells = [rnd.choice(OTHER_CELLS) for _ in range(width)]
            if self.column < width:
                cells[self.column] = rnd.choice(ADDRESSES)
            if width == 1 and cells[0] == "":
                cells[0] = "x"  # a lone empty cell would be an empty line
            self.rows.append([self.cell(rnd, value) for value in cells])
        if self.encoding == "gbk":
            self.rows = [[(v.replace("\u00fc", "u"), q) for v, q in row] for row in self.rows]

    def cell(self, rnd, value):
        return (value, self.quoting == "all" or (self.quoting == "random" and rnd.random() < 0.3))

    def raw(self, row):
        return self.delimiter.join(render(v, q, self.delimiter) for v, q in row)

    def text(self, rows):
        return "".join(self.raw(row) + self.line_break for row in rows)

    def reading(self, text):
        """The bytes as the program reads them: UTF-8, or GBK."""
        return text.encode("gbk" if self.encoding == "gbk" else "utf-8")

    def file_bytes(self, text):
        if self.encoding.startswith("utf-16"):
            return ("\ufeff" + text).encode(self.encoding)
        return text.encode(self.encoding)

    def check(self):
        parsed = list(csv.reader(io.StringIO(self.text(self.rows), newline=""), delimiter=self.delimiter))
        if parsed != [[v for v, _ in row] for row in self.rows]:
            raise Mismatch("the generator wrote a table Python's csv reads otherwise")

    def options(self):
        # Without a header, or with one cell a row, the delimiter is told: a first row of data, or
        # of one cell, shows none.
        told = [] if self.header and self.width > 1 else ["--delimiter", DELIMITER_NAMES[self.delimiter]]
        if self.header and self.rnd_named:
            return told
        return told + ["--column", str(self.column + 1)] + ([] if self.header else ["--no-header"])

    def data(self):
        return self.rows[1:] if self.header else self.rows

    def address(self, row):
        """The address field as the program reads it, or None for a row without one."""
        if len(row) <= self.column:
            return None
        return self.reading(row[self.column][0])

    def with_address(self, row, new):
        value = new.decode("gbk" if self.encoding == "gbk" else "utf-8")
        if value == row[self.column][0]:
            return row
        # A field written quoted stays quoted, whether its quotes were needed or chosen.
        old, quoted = row[self.column]
        quoted = quoted or render(old, False, self.delimiter) != old
        return row[: self.column] + [(value, quoted)] + row[self.column + 1 :]


def plain_fates(command, table, addresses, folder):
    """What the plain command makes of each address: the output it goes to and its texts there."""
    sentinel = (SPLIT_SENTINEL if command == "split" else SENTINEL).encode()
    lines = []
    for address in addresses:
        lines += [sentinel, address]
    lines.append(sentinel)
    with open(os.path.join(folder, "plain.txt"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))
    outs = {}
    if command == "split":
        os.mkdir(os.path.join(folder, "plainsplit"))
        run(["split", "plain.txt", "plainsplit/s.txt", "plainrest.txt", "--domains", "domains.txt"], folder)
        outs["rest"] = read_lines(os.path.join(folder, "plainrest.txt"))
        buckets = {}
        for name in os.listdir(os.path.join(folder, "plainsplit")):
            entry = name[len("s_") : name.rindex("_")]
            buckets[entry] = read_lines(os.path.join(folder, "plainsplit", name))
        return split_fates(addresses, sentinel, outs["rest"], buckets)
    files = COMMANDS[command]
    args = [command, "plain.txt"] + [f"plain_{n}" for n in files]
    if command == "suppress":
        args = ["suppress", "plain.txt", "plain_k", "plain_x", "--list", "list.txt"]
    if command in ("correct", "common", "clean"):
        args += ["--domains", "domains.txt"]
    run(args, folder)
    sentinel_side = read_lines(os.path.join(folder, "plain_" + files[0]))
    other = iter(read_lines(os.path.join(folder, "plain_" + files[1])))
    fates = {}
    segments = segments_between(sentinel_side, sentinel)
    for address, segment in zip(addresses, segments):
        fates[address] = (files[0], segment) if segment else (files[1], [next(other)])
    return fates


def segments_between(lines, sentinel):
    segments = []
    for line in lines:
        if line == sentinel:
            segments.append([])
        else:
            segments[-1].append(line)
    return segments[:-1] if segments else segments


def split_fates(addresses, sentinel, rest, buckets):
    fates = {}
    heads = {entry: iter(lines) for entry, lines in buckets.items()}
    pending = {entry: next(it, None) for entry, it in heads.items()}
    for address, segment in zip(addresses, segments_between(rest, sentinel)):
        if segment:
            fates[address] = ("rest", segment)
            continue
        entry = next(e for e, head in pending.items() if head == address)
        pending[entry] = next(heads[entry], None)
        fates[address] = (entry, [address])
    return fates


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.split(b"\r\n")[:-1] if data else []


def dedup_expected(table):
    seen, outs = set(), {"k": [], "d": []}
    for row in table.data():
        address = table.address(row)
        key = address.strip(bytes(range(33))).lower() if address is not None else b""
        if address is None or key == b"" or key in seen:
            outs["d"].append(row)
        else:
            seen.add(key)
            outs["k"].append(row)
    return outs


def expected_outputs(command, table, folder):
    if command == "dedup":
        return {n: rows for n, rows in dedup_expected(table).items()}
    distinct = list(dict.fromkeys(a for a in map(table.address, table.data()) if a is not None))
    fates = plain_fates(command, table, distinct, folder)
    outs = {} if command == "split" else {n: [] for n in COMMANDS[command]}
    rest = "rest" if command == "split" else REST[command]
    for row in table.data():
        address = table.address(row)
        if address is None:
            outs.setdefault(rest, []).append(row)
            continue
        name, texts = fates[address]
        for text in texts:
            outs.setdefault(name, []).append(table.with_address(row, text))
    return outs


def table_files(command, table, outs):
    """The files the table command should write, by name, as bytes."""
    header = table.rows[:1] if table.header else []
    if command != "split":
        return {f"t_{n}.csv": table.file_bytes(table.text(header + rows)) for n, rows in outs.items()}
    files = {"trest.csv": table.file_bytes(table.text(header + outs.get("rest", [])))}
    for entry, rows in outs.items():
        if entry != "rest":
            files[f"tsplit/t_{entry}_{len(rows)}.csv"] = table.file_bytes(table.text(header + rows))
    return files


def table_run(command, table, folder, threads, options):
    args = ["--threads", str(threads), command, "in.csv"]
    if command == "split":
        os.makedirs(os.path.join(folder, "tsplit"), exist_ok=True)
        args += ["tsplit/t.csv", "trest.csv"]
    elif command == "suppress":
        args += ["t_k.csv", "t_x.csv", "--list", "list.txt"]
    else:
        args += [f"t_{n}.csv" for n in COMMANDS[command]]
    if command in ("correct", "common", "clean", "split"):
        args += ["--domains", "domains.txt"]
    run(args + options, folder)


def written_files(folder, command):
    found = {}
    for name in (os.listdir(folder) + [f"tsplit/{n}" for n in os.listdir(os.path.join(folder, "tsplit"))]
                 if command == "split" else os.listdir(folder)):
        if name.startswith("t") and os.path.isfile(os.path.join(folder, name)):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
    return found


def compare_stats(table, folder, options):
    column = [table.address(row) or b"" for row in table.data()]
    with open(os.path.join(folder, "column.txt"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in column))
    for extra in ([], ["--csv"]):
        plain = run(["stats", "column.txt", "--domains", "domains.txt"] + extra, folder)
        got = run(["stats", "in.csv", "--domains", "domains.txt"] + extra + options, folder)
        if got != plain:
            raise Mismatch(f"stats {' '.join(extra)}: {got!r} instead of {plain!r}")


def one_table(rnd, index):
    table = Table(rnd)
    table.check()
    table.rnd_named = rnd.random() < 0.7
    options = table.options()
    if not options and rnd.random() < 0.3:
        options = ["--delimiter", DELIMITER_NAMES[table.delimiter]]
    for command in list(COMMANDS) + ["stats"]:
        with tempfile.TemporaryDirectory(prefix="quillmere-tables-") as folder:
            with open(os.path.join(folder, "in.csv"), "wb") as f:
                f.write(table.file_bytes(table.text(table.rows)))
            with open(os.path.join(folder, "domains.txt"), "w") as f:
                f.write("\n".join(DOMAINS) + "\n")
            with open(os.path.join(folder, "list.txt"), "w") as f:
                f.write("\n".join(SUPPRESSED) + "\n")
            try:
                if command == "stats":
                    compare_stats(table, folder, options)
                    continue
                expected = table_files(command, table, expected_outputs(command, table, folder))
                for threads in (1, 3):
                    table_run(command, table, folder, threads, options)
                    got = written_files(folder, command)
                    if got != expected:
                        raise Mismatch(f"{command} on {threads} threads wrote {got!r}, expected {expected!r}")
                    for name in got:
                        os.remove(os.path.join(folder, name))
            except Mismatch as e:
                with open(os.path.join(folder, "in.csv"), "rb") as f:
                    raise Mismatch(f"table {index} ({table.encoding}, {table.delimiter!r}, {table.quoting}, "
                                   f"options {options}): {e}\ninput: {f.read()!r}") from None


def main():
    rnd = random.Random(SEED)
    try:
        for index in range(TABLES):
            one_table(rnd, index)
    except Mismatch as e:
        print(f"seed {SEED}: {e}", file=sys.stderr)
        return 1
    print(f"seed {SEED}: {TABLES} tables, every command as the plain one on the column")
    return 0


if __name__ == "__main__":
    sys.exit(main())
