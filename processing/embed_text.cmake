# Writes the C++ source of a function `std::string_view NAME()` that returns the whole text of a
# data file, comments included (the list's loader skips them, and the source and licence stay
# with the list). The text is held in pieces below the length that every compiler takes for one
# literal, joined once on first use. Run at build time: cmake -P with INPUT, OUTPUT, NAME, HEADER.
file(READ "${INPUT}" text)
string(LENGTH "${text}" length)
if(text MATCHES "\\)piece\"")
    message(FATAL_ERROR "${INPUT}: holds the text that ends a piece")
endif()
set(pieces "")
set(piece_length 8000)
set(start 0)
# Each piece ends at a line's end, so that no UTF-8 sequence is cut in two.
while(start LESS length)
    string(SUBSTRING "${text}" ${start} ${piece_length} piece)
    string(FIND "${piece}" "\n" last_end REVERSE)
    string(LENGTH "${piece}" taken)
    if(last_end GREATER_EQUAL 0 AND taken EQUAL piece_length)
        math(EXPR taken "${last_end} + 1")
        string(SUBSTRING "${piece}" 0 ${taken} piece)
    endif()
    string(APPEND pieces "        R\"piece(${piece})piece\",\n")
    math(EXPR start "${start} + ${taken}")
endwhile()
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT}; do not edit.
#include \"${HEADER}\"

#include <array>
#include <string>

namespace quillmere {

std::string_view ${NAME}() {
    static constexpr std::array pieces{
${pieces}    };
    static const std::string text = [] {
        std::string joined;
        for (const char* piece : pieces) {
            joined += piece;
        }
        return joined;
    }();
    return text;
}

}  // namespace quillmere
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
