# The common-domain screen written in mawk, a peer for `quillmere common`. Lines are read as
# the command reads them (LF or CR LF, other CRs dropped, a Ctrl-Z at a line start ends the
# input), lower-cased, "@@" collapsed in two passes, and rebuilt as local part, "@", domain
# part (at most 255 bytes); a line whose domain part is listed goes to the match file.
#
#   LC_ALL=C mawk -v domains=LIST -v matchfile=MATCH -v rejectfile=REJECT -f common.awk INPUT
#
# LIST holds one domain a line (CR LF, CR or LF); the look-up ignores the case of A-Z.
# mawk's tolower stops at a NUL byte, so a line that holds one is lower-cased piece by piece.
function lowerPieces(text,    result, at) {
    result = ""
    while ((at = index(text, nul)) > 0) {
        result = result tolower(substr(text, 1, at - 1)) nul
        text = substr(text, at + 1)
    }
    return result tolower(text)
}

BEGIN {
    RS = "\n"
    FS = "\n"
    ORS = "\r\n"
    nul = sprintf("%c", 0)
    # The domain list: its text ends at the first NUL, lines break at CR LF, CR or LF.
    savedRs = RS
    RS = "\r\n|\r|\n"
    while ((getline entry < domains) > 0) {
        cut = index(entry, nul)
        if (cut) entry = substr(entry, 1, cut - 1)
        listed[tolower(substr(entry, 1, 4096))] = 1
        if (cut) break
    }
    close(domains)
    RS = savedRs
    printf "" > matchfile
    printf "" > rejectfile
}
substr($0, 1, 1) == "\032" { exit }
{
    line = $0
    if (index(line, "\r")) gsub(/\r/, "", line)
    line = index(line, nul) ? lowerPieces(line) : tolower(line)
    if (index(line, "@@")) {
        gsub(/@@/, "@", line)
        gsub(/@@/, "@", line)
    }
    at = index(line, "@")
    domain = substr(line, at + 1, 255)
    out = (at ? substr(line, 1, at - 1) : "") "@" domain
    if (domain in listed)
        print out > matchfile
    else
        print out > rejectfile
}
