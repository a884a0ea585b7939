#!/usr/bin/env python3
"""Turns the hyperfine results of run.sh and pathological.sh into ratio tables.

  report.py speed TIMES.json RSS.tsv INPUT_BYTES
  report.py linear SMALL.json LARGE.json SMALL_BYTES LARGE_BYTES [RSS.tsv]
  report.py many MANY.json RSS.tsv
  report.py long LONG.json

Medians are used throughout: the machine is shared, and one disturbed run moves a mean.
"""

import json
import sys

MIB = 1024 * 1024


def medians(path):
    with open(path) as f:
        results = json.load(f)["results"]
    return {r["command"]: r for r in results}


def read_rss(path):
    rss = {}
    with open(path) as f:
        for line in f:
            name, kib = line.split("\t")
            rss[name] = int(kib) * 1024
    return rss


def verdict(ok, miss):
    return "met" if ok else f"missed ({miss})"


def speed(times_path, rss_path, input_bytes):
    t = medians(times_path)
    rss = read_rss(rss_path)
    med = {name: r["median"] for name, r in t.items()}
    cat, copy = med["cat"], med["copy"]

    print()
    print(f"input: {input_bytes / MIB:.1f} MiB; cat = `cat IN > OUT` (an in-kernel copy_file_range),")
    print("copy = `dd bs=256K` (read and write through user space, the floor of a streaming pass)")
    print()
    cpu = {name: r["user"] + r["system"] for name, r in t.items()}
    print(f"| {'command':<12} | {'median s':>8} | {'mean ± sd s':>15} | {'/ cat':>6} | {'/ copy':>6} | "
          f"{'CPU s':>6} | {'CPU / cat':>9} | {'peak RSS':>12} |")
    print(f"|{'-' * 14}|{'-' * 10}|{'-' * 17}|{'-' * 8}|{'-' * 8}|{'-' * 8}|{'-' * 11}|{'-' * 14}|")
    for name, r in t.items():
        m = r["median"]
        spread = f"{r['mean']:.3f} ± {r['stddev'] or 0:.3f}"
        print(f"| {name:<12} | {m:>8.3f} | {spread:>15} | {m / cat:>6.1f} | {m / copy:>6.1f} | "
              f"{cpu[name]:>6.3f} | {cpu[name] / cpu['cat']:>9.1f} | {rss.get(name, 0) / MIB:>8.1f} MiB |")
    print()
    print("CPU s: user + system time, mean of the runs; less disturbed than the wall clock when")
    print("other work shares the machine")

    print()
    print("mawk / quillmere (how many times faster quillmere is):")
    for name in ("format", "common", "split"):
        print(f"  {name:<7} {med['mawk-' + name] / med[name]:6.1f}")

    print()
    print("targets:")
    rows = []

    def ratio_row(target, name, limit):
        r = med[name] / cat
        rows.append((target, f"{r:.2f}x", verdict(r <= limit, f"{r / limit:.2f}x too slow")))

    ratio_row("format  <= 1.5x cat", "format", 1.5)
    ratio_row("common  <= 1.5x cat", "common", 1.5)
    ratio_row("correct <= 3x cat", "correct", 3)
    ratio_row("split   <= 2.5x cat", "split", 2.5)
    r = med["mawk-split"] / med["split"]
    rows.append(("split   >= 20x faster than mawk", f"{r:.1f}x", verdict(r >= 20, f"needs {20 / r:.2f}x more")))
    for name in ("format", "correct", "common", "split"):
        if name + "-before" in med:
            # CPU time: one thread either way, and far less disturbed by other work than the clock.
            r = cpu[name + "-1"] / cpu[name + "-before"]
            rows.append((f"{name:<7} --threads 1 as fast as before", f"{r:.2f}x the CPU time before",
                         verdict(r <= 1.05, f"{r:.2f}x")))
    m = rss["split"] / MIB
    rows.append(("split   peak RSS < 64 MiB", f"{m:.1f} MiB", verdict(m < 64, f"{m - 64:.1f} MiB over")))
    for target, measured, outcome in rows:
        print(f"  {target:<36} {measured:<24} {outcome}")


def linear(small_path, large_path, small_bytes, large_bytes, rss_path=None):
    small, large = medians(small_path), medians(large_path)
    rss = read_rss(rss_path) if rss_path else {}
    expected = large_bytes / small_bytes
    print()
    print(f"time at {large_bytes / MIB:.0f} MiB / time at {small_bytes / MIB:.0f} MiB; "
          f"{expected:.0f} means linear, much more means a quadratic path")
    print()
    print(f"| {'input':<9} | {'command':<8} | {'small s':>8} | {'large s':>8} | {'ratio':>6} | "
          f"{'RSS small':>10} | {'RSS large':>10} | verdict |")
    print(f"|{'-' * 11}|{'-' * 10}|{'-' * 10}|{'-' * 10}|{'-' * 8}|{'-' * 12}|{'-' * 12}|{'-' * 9}|")
    suspects = []
    for name, r in large.items():
        s = small[name]["median"]
        big = r["median"]
        ratio = big / s if s > 0 else float("inf")
        kind, command = name.split(":")
        if big < 0.05:
            outcome = "too fast to tell"
        elif ratio <= expected * 1.5:
            outcome = "linear"
        else:
            outcome = "NOT linear"
            suspects.append(name)
        rs = rss.get(name + ":small", 0) / MIB
        rl = rss.get(name + ":large", 0) / MIB
        print(f"| {kind:<9} | {command:<8} | {s:>8.3f} | {big:>8.3f} | {ratio:>6.2f} | "
              f"{rs:>6.1f} MiB | {rl:>6.1f} MiB | {outcome} |")
    print()
    if suspects:
        print("not linear: " + ", ".join(suspects))
    else:
        print("every command grows linearly on every input")


def many(times_path, rss_path):
    """The split with growing domain lists beside cp -r of its output folder."""
    med = {name: r["median"] for name, r in medians(times_path).items()}
    rss = read_rss(rss_path)
    sizes = sorted({int(name.split("-")[1]) for name in med if name.startswith("split-")})
    base = rss.get("split-79", 0)
    print()
    print(f"| {'entries':>7} | {'split s':>7} | {'cp -r s':>7} | {'split / cp':>10} | "
          f"{'peak RSS':>10} | {'1 thread':>10} | {'bytes / bucket':>14} |")
    print(f"|{'-' * 9}|{'-' * 9}|{'-' * 9}|{'-' * 12}|{'-' * 12}|{'-' * 12}|{'-' * 16}|")
    for n in sizes:
        split, cp = med[f"split-{n}"], med[f"cp-{n}"]
        peak = rss.get(f"split-{n}", 0)
        single = rss.get(f"split1-{n}", 0)
        per = (peak - base) / (n - 79) if n > 79 else 0
        print(f"| {n:>7} | {split:>7.3f} | {cp:>7.3f} | {split / cp:>10.2f} | {peak / MIB:>6.1f} MiB | "
              f"{single / MIB:>6.1f} MiB | {per:>14.0f} |")
    print()
    print("bytes / bucket: the peak beyond the built-in list's, over the entries beyond it")


def long(times_path):
    """correct and common with lists of growing length, as ratios to the built-in list."""
    med = {name: r["median"] for name, r in medians(times_path).items()}
    sizes = sorted({int(name.split("-")[1]) for name in med})
    print()
    print(f"| {'entries':>7} | {'correct s':>9} | {'/ built-in':>10} | {'common s':>8} | {'/ built-in':>10} |")
    print(f"|{'-' * 9}|{'-' * 11}|{'-' * 12}|{'-' * 10}|{'-' * 12}|")
    for n in sizes:
        c, m = med[f"correct-{n}"], med[f"common-{n}"]
        print(f"| {n:>7} | {c:>9.3f} | {c / med['correct-79']:>10.2f} | {m:>8.3f} | {m / med['common-79']:>10.2f} |")


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "speed":
        speed(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif len(sys.argv) >= 6 and sys.argv[1] == "linear":
        linear(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6] if len(sys.argv) > 6 else None)
    elif len(sys.argv) >= 4 and sys.argv[1] == "many":
        many(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == "long":
        long(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
