#!/usr/bin/env python3
"""Writes the benchmarks' table: each line of an address list as the address column of a row
(id, name, address, city, date), as a platform's export has it, so that a table command and the
plain command on the list work on the same addresses.

    bench/make_table.py LIST TABLE [--delimiter ,]

Bytes, not text: the list's lines are copied as they are, quoted (quotes doubled) where they
hold the delimiter, a quote or a CR.
"""

import argparse

CITIES = [b"\xe5\x8c\x97\xe4\xba\xac", b"\xe4\xb8\x8a\xe6\xb5\xb7", b"Guangzhou", b'"Hangzhou, Zhejiang"']


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("list")
    parser.add_argument("table")
    parser.add_argument("--delimiter", default=",")
    args = parser.parse_args()
    d = args.delimiter.encode()
    with open(args.list, "rb") as src, open(args.table, "wb") as out:
        out.write(d.join([b"id", b"name", b"email", b"city", b"registered"]) + b"\r\n")
        for i, line in enumerate(src, 1):
            address = line.rstrip(b"\n").rstrip(b"\r")
            if any(c in address for c in (d, b'"', b"\r")):
                address = b'"' + address.replace(b'"', b'""') + b'"'
            name = b'"Name %d, Jr."' % i if i % 7 == 0 else b"Name %d" % i
            out.write(d.join([b"%d" % i, name, address, CITIES[i % 4], b"2024-01-%02d" % (i % 28 + 1)]) + b"\r\n")


if __name__ == "__main__":
    main()
