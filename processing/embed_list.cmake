# Writes the C++ source that holds the lines of a data file (without "#" comment lines and
# blank lines) as the body of KnownMailboxDomains(). Run at build time: cmake -P with INPUT
# and OUTPUT set.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(body "")
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(NOT line MATCHES "^[-a-z0-9.]+$")
        message(FATAL_ERROR "${INPUT}: not a lower-case ASCII domain: '${line}'")
    endif()
    string(APPEND body "        \"${line}\",\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT}; do not edit.\n#include \"processing/commands/mailbox_domains.h\"\n\nnamespace quillmere {\n\nconst std::vector<std::string_view>& KnownMailboxDomains() {\n    static const std::vector<std::string_view> domains{\n${body}    };\n    return domains;\n}\n\n}  // namespace quillmere\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
