# The domain split written in mawk, the peer that `quillmere split` is measured against.
# The input is read as a list file: its text ends at the first NUL, and lines break at CR LF,
# a lone CR or a lone LF. A line whose domain part (after the first "@", or the whole line
# without one, at most 255 bytes) equals a listed domain exactly goes to that domain's file,
# NAME without its last four bytes + "_" + domain + "_" + line count + "." + NAME's last three
# bytes; every other line goes to REJECT. Lines are written as read, each ending in CR LF.
#
#   LC_ALL=C mawk -v domains=LIST -v name=NAME -v rest=REJECT -f split.awk INPUT INPUT
#
# The input is named twice: the first pass counts the lines of each domain (the count is
# part of the file name), the second writes them.
BEGIN {
    RS = "\r\n|\r|\n"
    FS = "\n"
    ORS = "\r\n"
    nul = sprintf("%c", 0)
    while ((getline entry < domains) > 0) {
        cut = index(entry, nul)
        if (cut) entry = substr(entry, 1, cut - 1)
        entry = substr(entry, 1, 4096)
        listed[entry] = 1
        if (cut) break
    }
    close(domains)
    n = length(name)
    stem = n > 4 ? substr(name, 1, n - 4) : ""
    ext = n > 3 ? substr(name, n - 2, 3) : name
    printf "" > rest
}
FNR == 1 { ++pass; ended = 0 }
ended { next }
{
    line = $0
    cut = index(line, nul)
    if (cut) {
        # The text ends here; what stands before the NUL is a last line unless it is empty.
        ended = 1
        if (cut == 1) next
        line = substr(line, 1, cut - 1)
    }
    at = index(line, "@")
    domain = substr(line, at + 1, 255)
    if (pass == 1) {
        if (domain in listed) ++count[domain]
    } else if (domain in listed) {
        if (!(domain in file)) file[domain] = stem "_" domain "_" count[domain] "." ext
        print line > file[domain]
    } else {
        print line > rest
    }
}
