#!/usr/bin/python3
"""Python's email-validator over a list, the peer that `quillmere clean` is measured against.

Each line (lines end at LF or CR LF, any other CR dropped, as the command reads them) is
decoded as UTF-8, stripped of bytes of 32 and below at either end, and given to
validate_email(..., check_deliverability=False): no DNS. A valid address goes to VALID as the
library normalises it (domain lower-cased and in its Unicode form, local part as written); a
line that does not decode or does not validate goes to INVALID as read. Both end in CR LF.

    /usr/bin/python3 email_validator_clean.py INPUT VALID INVALID

It prints "total valid invalid". What it does not do that the command does: take the address
out of "Name <address>" or other text around it, repair anything (doubled "@", blanks or dots
next to the "@", typos of common domains), check the suffix against the Public Suffix List,
lower-case the local part; what it does that the command does not: the full RFC syntax of the
library, with its own rules on quoted and internationalised local parts. Debian's package
python3-email-validator installs the library for the system's /usr/bin/python3.
"""

import sys

from email_validator import EmailNotValidError, validate_email

BLANKS = bytes(range(33))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: email_validator_clean.py INPUT VALID INVALID")
    total = valid = 0
    with open(sys.argv[1], "rb") as source, open(sys.argv[2], "wb") as good, open(sys.argv[3], "wb") as bad:
        for raw in source:
            line = raw.rstrip(b"\n").replace(b"\r", b"")
            total += 1
            try:
                result = validate_email(line.strip(BLANKS).decode("utf-8"), check_deliverability=False)
            except (UnicodeDecodeError, EmailNotValidError):
                bad.write(line + b"\r\n")
                continue
            good.write(result.email.encode("utf-8") + b"\r\n")
            valid += 1
    print(total, valid, total - valid)


if __name__ == "__main__":
    main()
