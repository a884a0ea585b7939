#!/usr/bin/env bash
# Makes the spreadsheet exports in this folder: a generated table (names, addresses as users type
# them, cities with line breaks, delimiters and quotes in cells) opened in LibreOffice Calc and
# saved as the formats users bring: CSV with every text quoted and with only what needs it, with
# semicolons and with "|", in GBK, and as "Unicode text" (UTF-16, tab-separated, as Excel's
# export of that name). Needs soffice (Debian: libreoffice-calc-nogui) and python3.
#
#   tests/data/tables/make_exports.sh
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/source.csv" <<'PY'
import csv, random, sys
rnd = random.Random(7)
names = ["张三", "李四", "王五", "Zhang, San", 'Li "Little" Si', "Müller", "O'Brien", "赵六"]
cities = ["北京", "上海", "Guangzhou", "深圳\n南山区", "Hangzhou; Zhejiang", "成都|四川"]
addresses = ["zhangsan@qq.com", "LiSi@163.COM", " wangwu@gmail.com", "zhao@@qq.com", "bad address", "",
             "müller@example.de", "obrien@hotmail.com", "li.si+news@gmail.com", "Zhang San <zs@sina.com>",
             "info@qq.com", "zhangsan@qq.com", "x@gmial.com"]
with open(sys.argv[1], "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f)
    w.writerow(["姓名", "邮箱", "城市", "注册日期", "备注"])
    for i in range(40):
        w.writerow([rnd.choice(names), rnd.choice(addresses), rnd.choice(cities),
                    f"2024-0{rnd.randint(1, 9)}-1{rnd.randint(0, 9)}",
                    rnd.choice(["", "VIP", "a,b", 'say "hi"', "line1\r\nline2"])])
PY
# The CSV filter's options: delimiter, quote, character set (76 UTF-8, 70 GBK, 65535 UTF-16),
# first line, column formats, language, quote every text cell.
soffice --headless --infilter='CSV:44,34,76,1' --convert-to xlsx --outdir "$work" "$work/source.csv" >/dev/null 2>&1
export_as() {  # name extension options
    soffice --headless --convert-to "$2:Text - txt - csv (StarCalc):$3" --outdir "$work/$1" "$work/source.xlsx" \
        >/dev/null 2>&1
    mv "$work/$1/source.$2" "$here/$1.$2"
}
export_as comma csv 44,34,76,1,,0,true
export_as comma-minimal csv 44,34,76,1,,0,false
export_as semicolon csv 59,34,76,1,,0,false
export_as pipe csv 124,34,76,1
export_as gbk csv 44,34,70,1
export_as unicode-text txt 9,34,65535,1
