/*
 * Supplies the built-in common mailbox domains as a list built once and shared by reference, and
 * as text with a CR LF after every domain.
 */
#include "builtin_lists.h"

namespace quillmere {

const std::vector<std::string>& BuiltinCommonDomains() {
    static const std::vector<std::string> domains{
        "126.com", "163.com", "gmail.com", "hotmail.com", "qq.com", "sina.com", "sohu.com", "yahoo.com",
    };
    return domains;
}

std::string BuiltinCommonDomainText() {
    std::string text;
    for (const auto& domain : BuiltinCommonDomains()) {
        text += domain;
        text += "\r\n";
    }
    return text;
}

}  // namespace quillmere
