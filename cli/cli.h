// The command-line program `quillmere`: the four commands of the window, run on files
// named on the command line.
#pragma once

#include <ostream>

namespace quillmere {

// Runs one command. Counts go to `out`, messages to `err`. Gives the exit status:
// 0 on success, 1 when the command fails, 2 on a usage error.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace quillmere
