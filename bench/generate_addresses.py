#!/usr/bin/env python3
"""Writes a deterministic list of realistic e-mail addresses for the benchmarks.

The mix: about half the lines use one of the built-in common mailbox domains (weighted
roughly as a Chinese mailing list would be: qq.com, 163.com and 126.com far ahead), the rest
a large pool of other domains under many suffixes (.com, .cn, .com.cn, .net, .org, .edu.cn,
.info, .de, .co.uk ...), drawn with a long-tailed weighting so that some repeat often. A few
percent of the lines carry the faults that collected lists have: capitals, blanks at the ends,
doubled "@", a separator next to the "@", runs of dots or dashes, garbage after the suffix,
no "@" at all, empty lines, and the odd GBK-coded name. Same seed, same bytes.

Standard library only. 10 million lines make about 220 MB (210 MiB).
"""

import argparse
import bisect
import itertools
import random
import sys

# The built-in common mailbox domains with a rough share of the lines that use one of them.
COMMON_DOMAINS = {
    "qq.com": 260, "163.com": 150, "126.com": 80, "sina.com": 40, "hotmail.com": 45,
    "gmail.com": 60, "yahoo.com.cn": 25, "yahoo.com": 25, "sohu.com": 20, "sina.com.cn": 15,
    "139.com": 15, "yeah.net": 12, "foxmail.com": 12, "21cn.com": 8, "tom.com": 8,
    "aliyun.com": 6, "vip.qq.com": 8, "vip.163.com": 6, "vip.sina.com": 4, "msn.com": 6,
    "live.cn": 4, "live.com": 4, "outlook.com": 8, "icloud.com": 5, "189.cn": 6,
    "188.com": 4, "263.net": 4, "sina.cn": 3, "sina.net": 2, "sogou.com": 2,
    "yahoo.com.hk": 3, "yahoo.com.tw": 3, "yahoo.cn": 3, "netvigator.com": 2, "hongkong.com": 1,
    "china.com": 2, "chinaren.com": 2, "eyou.com": 1, "163.net": 2, "x263.net": 1,
    "sh163.net": 1, "citiz.net": 1, "aol.com": 2, "att.net": 1, "comcast.net": 1,
    "earthlink.net": 1, "verizon.net": 1, "gmx.net": 1, "mail.com": 1, "email.com.cn": 1,
    "enet.com.cn": 1, "people.com.cn": 1, "wo.com.cn": 1, "netease.com": 1, "pchome.com.tw": 1,
    "ms1.hinet.net": 1, "msa.hinet.net": 1, "macau.ctm.net": 1, "online.sh.cn": 1,
    "mail.sc.cninfo.net": 1, "staff.sina.com.cn": 1, "vip.126.com": 2, "vip.188.com": 1,
    "vip.sohu.com": 1, "vip.tom.com": 1, "public.bta.net.cn": 1, "public1.sta.net.cn": 1,
    "public3.bta.net.cn": 1, "public.cd.sc.cn": 1, "public.cs.hn.cn": 1, "public.fz.fj.cn": 1,
    "public.guangzhou.gd.cn": 1, "public.hz.zj.cn": 1, "public.ptt.js.cn": 1, "public.qd.sd.cn": 1,
    "public.szptt.net.cn": 1, "public.tpt.tj.cn": 1, "public.wh.hb.cn": 1, "public.zz.ha.cn": 1,
}

# Suffixes of the other domains, with weights.
SUFFIXES = {
    ".com": 380, ".cn": 90, ".com.cn": 110, ".net": 60, ".org": 35, ".net.cn": 15, ".org.cn": 10,
    ".edu.cn": 25, ".gov.cn": 10, ".edu": 12, ".gov": 3, ".biz": 4, ".info": 10, ".name": 2,
    ".com.tw": 12, ".tw": 4, ".com.hk": 12, ".hk": 5, ".jp": 6, ".co.jp": 6, ".sg": 3,
    ".com.sg": 3, ".cc": 3, ".tv": 2, ".gs": 1, ".de": 12, ".co.uk": 10, ".fr": 6, ".it": 4,
    ".ru": 8, ".nl": 3, ".es": 3, ".ch": 2, ".se": 2, ".pl": 2, ".us": 3, ".ca": 4, ".com.au": 5,
    ".au": 2, ".in": 4, ".co.in": 2, ".br": 2, ".com.br": 3, ".kr": 2, ".co.kr": 2, ".io": 4,
    ".me": 2, ".mobi": 1, ".asia": 1, ".ws": 1,
}

SURNAMES = ("wang li zhang liu chen yang huang zhao wu zhou xu sun ma zhu hu guo he gao lin luo "
            "zheng liang xie song tang han feng deng cao peng zeng xiao tian dong yuan pan cai jiang "
            "yu du ye cheng wei su lu ding ren shen yao jin fu").split()
GIVEN = ("wei fang na min jing li qiang lei jun yang yong yan jie tao ming chao xiuying hua ping gang "
         "gui ying hui yu xin bo hong lin dan jian qing xia rong fei kai hao lan bin cheng yun zhen "
         "xiaoming xiaohong jianguo guoqiang haiyan wenjing xiaoyan zhiwei").split()
FIRST = ("john mary james linda robert michael david sarah lisa paul mark anna peter susan tom kevin "
         "jason amy emily daniel chris alex kate laura eric helen frank grace tony jack").split()
LAST = ("smith johnson brown jones miller davis wilson moore taylor anderson thomas jackson white "
        "harris martin thompson lee walker hall allen young king wright scott green baker").split()
ROLES = ("info sales admin service support contact office hr webmaster marketing market export "
         "import trade purchase finance job jobs postmaster master manager boss kefu").split()
WORDS = ("china tech soft net data sun star east west king gold great new link smart global asia "
         "world trade home web net power green blue sky dragon tiger long hua xin da tong mei "
         "hai tian zhong guo shang jia bao kang an ming li fa rui sheng feng yuan ke ji cloud "
         "media group steel chem auto mach elec print pack food med bio edu travel hotel "
         "textile garden light stone wood glass paper toys shoes bags design art").split()
ALNUM = "abcdefghijklmnopqrstuvwxyz0123456789"
LETTERS = "abcdefghijklmnopqrstuvwxyz"

# Names in GBK bytes, carried as latin-1 characters so that they come out as the same bytes.
GBK_NAMES = [name.encode("gbk").decode("latin-1") for name in ("张伟", "王芳", "李娜", "刘强", "陈静", "销售部")]


def cumulative(weights):
    return list(itertools.accumulate(weights))


class Generator:
    def __init__(self, seed, pool_size):
        self.rng = random.Random(seed)
        rng = self.rng
        self.common = list(COMMON_DOMAINS)
        self.common_cum = cumulative(COMMON_DOMAINS.values())
        suffixes = list(SUFFIXES)
        suffix_cum = cumulative(SUFFIXES.values())
        # The other domains, most popular first; a long tail (weight 1/(rank + 50)) makes some recur.
        pool = set()
        while len(pool) < pool_size:
            kind = rng.random()
            if kind < 0.45:
                name = rng.choice(WORDS) + rng.choice(WORDS)
            elif kind < 0.65:
                name = rng.choice(WORDS) + "-" + rng.choice(WORDS)
            elif kind < 0.80:
                name = "".join(rng.choice(LETTERS) for _ in range(rng.randint(3, 9)))
            elif kind < 0.90:
                name = rng.choice(WORDS) + str(rng.randint(1, 9999))
            else:
                name = rng.choice(("mail.", "email.", "mx.", "bj.", "sh.", "gz.", "sz.")) + rng.choice(WORDS) + rng.choice(WORDS)
            pool.add(name + rng.choices(suffixes, cum_weights=suffix_cum)[0])
        self.pool = sorted(pool)
        rng.shuffle(self.pool)
        self.pool_cum = cumulative(1.0 / (rank + 50) for rank in range(pool_size))

    def local_part(self, domain):
        rng = self.rng
        r = rng.random()
        if domain.startswith(("qq.", "vip.qq.")) and r < 0.8:
            return str(rng.randint(10000, 3999999999))  # QQ numbers
        if r < 0.30:
            s = rng.choice(SURNAMES) + rng.choice(GIVEN)
            t = rng.random()
            if t < 0.35:
                s += str(rng.randint(1, 9999))
            elif t < 0.45:
                s += str(rng.randint(1960, 2005))
            return s
        if r < 0.42:
            return rng.choice(SURNAMES) + rng.choice("._") + rng.choice(GIVEN)
        if r < 0.55:
            first, last = rng.choice(FIRST), rng.choice(LAST)
            form = rng.randrange(5)
            return (first + "." + last, first[0] + last, first + "_" + last, last + first[0],
                    first + str(rng.randint(1, 99)))[form]
        if r < 0.65:
            return rng.choice(ROLES) + (str(rng.randint(1, 9)) if rng.random() < 0.2 else "")
        if r < 0.85:
            return "".join(rng.choice(ALNUM) for _ in range(rng.randint(5, 12)))
        if r < 0.95:
            return rng.choice(LETTERS) + str(rng.randint(100, 99999999))
        return rng.choice(WORDS) + "-" + rng.choice(WORDS)

    def domain(self):
        rng = self.rng
        if rng.random() < 0.52:
            return rng.choices(self.common, cum_weights=self.common_cum)[0]
        i = bisect.bisect_left(self.pool_cum, rng.random() * self.pool_cum[-1])
        return self.pool[min(i, len(self.pool) - 1)]

    def fault(self, local, domain):
        """One faulty line, or None for a clean one (about 4.5 % are faulty)."""
        rng = self.rng
        r = rng.random()
        if r >= 0.045:
            return None
        if r < 0.010:  # capitals: the whole line or word starts
            line = local + "@" + domain
            return line.upper() if rng.random() < 0.5 else line.title()
        if r < 0.015:  # blanks or a tab at one or both ends
            return rng.choice((" ", "  ", "\t", "")) + local + "@" + domain + rng.choice((" ", "  ", "\t", ""))
        if r < 0.019:  # doubled or tripled "@"
            return local + rng.choice(("@@", "@@", "@@@", "@@@@@")) + domain
        if r < 0.023:  # a separator next to the "@"
            return local + rng.choice((".@", "@.", "-@", "_@", "@-", "..@")) + domain
        if r < 0.027:  # a run of dots, dashes or underscores in one of the parts
            run = rng.choice(("..", "...", "--", "---", "__", "......"))
            if rng.random() < 0.5 and len(local) > 2:
                cut = rng.randint(1, len(local) - 1)
                return local[:cut] + run + local[cut:] + "@" + domain
            cut = domain.find(".")
            return local + "@" + domain[:cut] + run + domain[cut + 1:]
        if r < 0.033:  # garbage after the suffix
            tail = rng.choice((".", ",", ";", ">", ")", "/", ".com", "x", "mail", " ok", ".cnn", "..", "-"))
            return local + "@" + domain + tail
        if r < 0.036:  # no "@"
            return local + rng.choice(("", " ", "#", "(at)")) + domain
        if r < 0.040:  # an empty line
            return ""
        if r < 0.043:  # separators at the ends
            return rng.choice((".", "-", "_", "")) + local + "@" + domain + rng.choice((".", "-", "_", ".."))
        # a name in GBK before the address, as copied from an address book
        return rng.choice(GBK_NAMES) + rng.choice((" <", "<", " ")) + local + "@" + domain + rng.choice((">", ""))

    def lines(self, count):
        for _ in range(count):
            domain = self.domain()
            local = self.local_part(domain)
            faulty = self.fault(local, domain)
            yield local + "@" + domain if faulty is None else faulty


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="the file to write ('-' for standard output)")
    parser.add_argument("-n", "--lines", type=int, default=10_000_000, help="number of lines (default 10 million)")
    parser.add_argument("-s", "--seed", type=int, default=20240601, help="random seed (default 20240601)")
    parser.add_argument("--pool", type=int, default=200_000, help="number of other domains (default 200000)")
    parser.add_argument("--lf", action="store_true", help="end lines with LF instead of CR LF")
    args = parser.parse_args()

    generator = Generator(args.seed, args.pool)
    newline = "\n" if args.lf else "\r\n"
    out = sys.stdout.buffer if args.output == "-" else open(args.output, "wb")
    with out:
        lines = generator.lines(args.lines)
        chunk = 100_000
        while True:
            block = list(itertools.islice(lines, chunk))
            if not block:
                break
            out.write((newline.join(block) + newline).encode("latin-1"))


if __name__ == "__main__":
    main()
