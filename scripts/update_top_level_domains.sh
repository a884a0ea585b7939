#!/usr/bin/env bash
# Writes processing/data/top_level_domains.txt: every top-level label of the ICANN section of
# the Public Suffix List (the last label of each of its rules), in Unicode and in its ASCII
# ("xn--") form. `extract` takes an address's ending only when this list holds it.
#
#   scripts/update_top_level_domains.sh [PSL_FILE]
#
# PSL_FILE defaults to the system's copy (Debian package publicsuffix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
psl=${1:-/usr/share/publicsuffix/public_suffix_list.dat}
out=$root/processing/data/top_level_domains.txt
[ -r "$psl" ] || { echo "update_top_level_domains.sh: cannot read $psl" >&2; exit 1; }
version=$(dpkg-query -W -f='${Version}' publicsuffix 2>/dev/null || echo unknown)
python3 - "$psl" "$out" "$version" <<'PY'
import sys
psl, out, version = sys.argv[1:4]
labels = set()
icann = False
for line in open(psl, encoding='utf-8'):
    line = line.strip()
    if '===BEGIN ICANN DOMAINS===' in line:
        icann = True
    elif '===END ICANN DOMAINS===' in line:
        icann = False
    if not icann or not line or line.startswith('//'):
        continue
    label = line.split()[0].lstrip('!*.').rsplit('.', 1)[-1].lower()
    labels.add(label)
    if not label.isascii():
        labels.add(label.encode('idna').decode('ascii'))
with open(out, 'w', encoding='utf-8') as f:
    f.write('# The top-level labels of the ICANN section of the Public Suffix List, in Unicode and in\n'
            '# their ASCII form; one a line, sorted. Written by scripts/update_top_level_domains.sh.\n'
            '#\n'
            f'# Source: https://publicsuffix.org/list/public_suffix_list.dat, as Debian\'s package\n'
            f'# publicsuffix {version} carries it. Licence: Mozilla Public License 2.0\n'
            '# (https://mozilla.org/MPL/2.0/); the list\'s maintainers hold its copyright.\n')
    for label in sorted(labels):
        f.write(label + '\n')
print(f'{len(labels)} labels written to {out}')
PY
