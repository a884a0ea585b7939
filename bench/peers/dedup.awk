# Removing duplicates in mawk, the peer that `quillmere dedup` is measured against: the awk
# one-liner `!seen[$0]++`, but on the key the command compares (the line without bytes of 32
# and below at either end, A-Z made a-z), so that " A@B.com" and "a@b.com" are one address.
# It reads as the command does: lines end at LF or CR LF, any other CR is dropped, a Ctrl-Z
# where a line begins ends the input. It writes the first line of each key to KEPT and every
# later one (and every blank line) to DUPLICATES, as read, ending in CR LF: byte for byte the
# command's output.
#
#   LC_ALL=C mawk -v kept=KEPT -v duplicates=DUPLICATES -f dedup.awk INPUT
#   LC_ALL=C mawk -v keys=1 -f dedup.awk INPUT       # only the non-blank keys, one a line
#
# The second form is the key step in front of `sort -u` (bench/peers.sh). Where this peer
# differs: every key is held in memory (no --memory bound, no spilling); mawk's tolower stops
# at a NUL byte (the generated list holds none).
BEGIN {
    RS = "\n"
    FS = "\n"  # a record holds no LF: no field splitting
    ORS = "\r\n"
    if (!keys) {
        printf "" > kept
        printf "" > duplicates
    }
}
substr($0, 1, 1) == "\032" { exit }
{
    line = $0
    if (index(line, "\r")) gsub(/\r/, "", line)
    key = tolower(line)
    sub(/^[\001- ]+/, "", key)
    sub(/[\001- ]+$/, "", key)
    if (keys) {
        if (key != "") printf "%s\n", key
    } else if (key != "" && !seen[key]++)
        print line > kept
    else
        print line > duplicates
}
