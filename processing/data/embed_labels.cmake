# Writes the C++ source that holds the lines of a data file (without "#" comment lines and
# blank lines) as the body of the function FUNCTION declared in HEADER; the lines may be UTF-8.
# Run at build time: cmake -P with INPUT, OUTPUT, FUNCTION and HEADER set.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(body "")
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(line MATCHES "[A-Z\"\\\\ ]")
        message(FATAL_ERROR "${INPUT}: not a lower-case label: '${line}'")
    endif()
    string(APPEND body "        \"${line}\",\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\nnamespace quillmere {\n\nconst std::vector<std::string_view>& ${FUNCTION}() {\n    static const std::vector<std::string_view> labels{\n${body}    };\n    return labels;\n}\n\n}  // namespace quillmere\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
