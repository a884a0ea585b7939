# Counting the lines of each domain in mawk, the peer that `quillmere stats --csv` is measured
# against: the domain is what follows the last "@" of the key (the line without bytes of 32 and
# below at either end, A-Z made a-z); lines without one, or with nothing after it, count for
# no domain. It reads as the command does (LF or CR LF, other CRs dropped, Ctrl-Z where a line
# begins ends the input) and prints "LINES<TAB>DOMAIN" for every domain, in no order: bench/peers.sh
# pipes it into `LC_ALL=C sort -t TAB -k1,1nr -k2`, most lines first, ties in byte order, the
# command's order.
#
#   LC_ALL=C mawk -f stats.awk INPUT | LC_ALL=C sort -t "$(printf '\t')" -k1,1nr -k2
#
# Where it differs: no table for people, no share, no common-domain column, no totals (the
# command prints its CSV, which has none of these either); the domain is not quoted as a CSV
# field would be.
BEGIN {
    RS = "\n"
    FS = "\n"
}
substr($0, 1, 1) == "\032" { exit }
{
    line = $0
    if (index(line, "\r")) gsub(/\r/, "", line)
    key = tolower(line)
    sub(/^[\001- ]+/, "", key)
    sub(/[\001- ]+$/, "", key)
    if (match(key, /@[^@]+$/))
        ++lines[substr(key, RSTART + 1)]
}
END {
    for (domain in lines)
        printf "%d\t%s\n", lines[domain], domain
}
