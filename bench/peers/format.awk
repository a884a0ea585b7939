# The format screen written in mawk, the peer that `quillmere format` is measured against.
# It reads the input as the command does: lines end at LF or CR LF, any other CR is dropped,
# a Ctrl-Z where a line begins ends the input; every line is written lower-cased, ending in CR LF.
#
#   LC_ALL=C mawk -v matchfile=MATCH -v rejectfile=REJECT -f format.awk INPUT
#
# LC_ALL=C keeps tolower to the letters A-Z. Both output files are made even when empty.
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
    FS = "\n"  # a record holds no LF: no field splitting
    ORS = "\r\n"
    nul = sprintf("%c", 0)
    printf "" > matchfile
    printf "" > rejectfile
}
substr($0, 1, 1) == "\032" { exit }
{
    line = $0
    if (index(line, "\r")) gsub(/\r/, "", line)
    line = index(line, nul) ? lowerPieces(line) : tolower(line)
    # A letter or digit first, and the last three or four bytes one of the fixed suffixes.
    if (line ~ /^[a-z0-9].*\.(cn|tv|tw|gs|hk|cc|sg|jp|com|net|org|edu|gov|biz)$/)
        print line > matchfile
    else
        print line > rejectfile
}
