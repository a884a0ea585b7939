#!/usr/bin/env bash
# Writes tests/data/outside/real.tsv, the regression set of real addresses: every run of text
# around an "@" in this system's /usr/share/doc/*/copyright files (where packages name their
# authors and maintainers), and the cases of real domains and cut mailboxes met in the wild.
# Each row: group, the text as found, the address a cleaner should give ('' for none), source.
# The expected address is the run of address characters around the "@" (letters, digits and
# !#$%&'*+/=?^_`{|}~.- before it, letters, digits, "-" and "." after it, no dot at either end).
#
#   scripts/gather_real_addresses.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/tests/data/outside/real.tsv
grep -ohaE '[^ <>()"]+@[^ <>()"]+' /usr/share/doc/*/copyright | LC_ALL=C sort -u | python3 -c '
import re, sys
out = open(sys.argv[1], "w", encoding="utf-8")
address = re.compile(r"([A-Za-z0-9!#$%&\x27*+/=?^_`{|}~.-]+)@([A-Za-z0-9.-]+)")
for raw in sys.stdin.buffer.read().split(b"\n"):
    line = raw.decode("utf-8", "replace")
    if not line or "\t" in line or "\ufffd" in line:
        continue
    runs = list(address.finditer(line))
    expected = ""
    if len(runs) == 1:
        local, domain = runs[0].group(1).strip("."), runs[0].group(2).strip(".")
        if local and "." in domain and ".." not in local + domain and re.fullmatch(r"[A-Za-z]{2,}", domain.rsplit(".", 1)[1]):
            expected = (local + "@" + domain).lower()
    out.write(f"doc\t{line}\t{expected}\t/usr/share/doc/*/copyright\n")
' "$out"
cat >>"$out" <<'ROWS'
issue	estes@ms.com	estes@ms.com	cleaning issue: real domains a typo rule changed
issue	neilb@earthling.net	neilb@earthling.net	cleaning issue
issue	someone@to.com	someone@to.com	cleaning issue
issue	someone@dom.com	someone@dom.com	cleaning issue
issue	someone@gol.com	someone@gol.com	cleaning issue
issue	someone@atl.com	someone@atl.com	cleaning issue
issue	someone@man.com	someone@man.com	cleaning issue
issue	someone@ms31.hinet.net	someone@ms31.hinet.net	cleaning issue
issue	owner@mailw.com	owner@mailw.com	cleaning issue
issue	someone@3126.com	someone@3126.com	cleaning issue
issue	someone@n26.com	someone@n26.com	cleaning issue
issue	someone@qc.com	someone@qc.com	cleaning issue
issue	someone@picloud.com	someone@picloud.com	cleaning issue
issue	someone@echina.com	someone@echina.com	cleaning issue
issue	someone@coxmail.com	someone@coxmail.com	cleaning issue
issue	someone@msdn.com	someone@msdn.com	cleaning issue
issue	someone@xtom.com	someone@xtom.com	cleaning issue
issue	someone@com.com	someone@com.com	cleaning issue
issue	müller@web.de		cleaning issue: cut local parts
issue	renée.dupont@orange.fr		cleaning issue
issue	françois@free.fr		cleaning issue
issue	zoë.smith@gmail.com		cleaning issue
issue	"first".last@iana.org		cleaning issue
issue	just"not"right@example.com		cleaning issue
issue	user@-bad.com		cleaning issue: guessed repairs
issue	d...@acm.org		cleaning issue
issue	p11-kit-remote@.service.in		cleaning issue
issue	test1@invalid.co m		cleaning issue
issue	first.last@sub.do,com		cleaning issue
issue	张三zhangsan@qq.com	zhangsan@qq.com	cleaning issue
issue	张三@163.com		cleaning issue
ROWS
echo "$(wc -l <"$out") rows written to $out"
