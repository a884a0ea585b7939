// What the command line tells of a mistake in its arguments: the mistake named (an unknown
// command or option, with the nearest right one) and the usage of the command it was made in.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace quillmere {

// The text for standard error when `app` (quillmere and its subcommands, as the table of
// commands made them) refused `argv`: first line the mistake, then the usage line. The
// parser's own message (`parserMessage`) stands where no more exact one can be given.
std::string UsageErrorText(const CLI::App& app, int argc, const char* const* argv, const std::string& parserMessage);

// Edit distance of two short words, for "did you mean".
std::size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace quillmere
