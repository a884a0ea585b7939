/*
 * Holds the built-in mailbox domains as one constant list and joins them into the text form that a
 * text control shows. The text is made anew from the list on each call, so the list is the one
 * place to edit.
 */
#include "processing/settings/builtin_lists.h"

namespace quillmere {

// Free and paid web-mail domains at home and abroad, the public mail hosts of the regional telecoms and
// the providers' vip sub-domains. One bare domain an entry, in byte order, so the memo shows them sorted.
const std::vector<std::string>& BuiltinCommonDomains() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Nothing sorts the entries at run time: a new one must be put in its place by hand. Byte
    // order puts "." before digits, so "public.zz.ha.cn" stands before "public1.sta.net.cn", and a
    // shorter name comes before a longer one that begins with it, as "sina.com" before
    // "sina.com.cn".
    static const std::vector<std::string> domains{
        "126.com",
        "139.com",
        "163.com",
        "163.net",
        "188.com",
        "189.cn",
        "21cn.com",
        "263.net",
        "aliyun.com",
        "aol.com",
        "att.net",
        "china.com",
        "chinaren.com",
        "citiz.net",
        "comcast.net",
        "earthlink.net",
        "email.com.cn",
        "enet.com.cn",
        "eyou.com",
        "foxmail.com",
        "gmail.com",
        "gmx.net",
        "hongkong.com",
        "hotmail.com",
        "icloud.com",
        "live.cn",
        "live.com",
        "macau.ctm.net",
        "mail.com",
        "mail.sc.cninfo.net",
        "ms1.hinet.net",
        "msa.hinet.net",
        "msn.com",
        "netease.com",
        "netvigator.com",
        "online.sh.cn",
        "outlook.com",
        "pchome.com.tw",
        "people.com.cn",
        "public.bta.net.cn",
        "public.cd.sc.cn",
        "public.cs.hn.cn",
        "public.fz.fj.cn",
        "public.guangzhou.gd.cn",
        "public.hz.zj.cn",
        "public.ptt.js.cn",
        "public.qd.sd.cn",
        "public.szptt.net.cn",
        "public.tpt.tj.cn",
        "public.wh.hb.cn",
        "public.zz.ha.cn",
        "public1.sta.net.cn",
        "public3.bta.net.cn",
        "qq.com",
        "sh163.net",
        "sina.cn",
        "sina.com",
        "sina.com.cn",
        "sina.net",
        "sogou.com",
        "sohu.com",
        "staff.sina.com.cn",
        "tom.com",
        "verizon.net",
        "vip.126.com",
        "vip.163.com",
        "vip.188.com",
        "vip.qq.com",
        "vip.sina.com",
        "vip.sohu.com",
        "vip.tom.com",
        "wo.com.cn",
        "x263.net",
        "yahoo.cn",
        "yahoo.com",
        "yahoo.com.cn",
        "yahoo.com.hk",
        "yahoo.com.tw",
        "yeah.net",
    };
    return domains;
}

std::string BuiltinCommonDomainText() {
    std::string text;
    for (const auto& domain : BuiltinCommonDomains()) {
        text += domain;
        // The last entry gets its line break too, so the text begins "126.com\r\n139.com\r\n" and
        // ends in CR LF.
        text += "\r\n";
    }
    return text;
}

}  // namespace quillmere
