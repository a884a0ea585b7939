// Writing an output whose whole content is already in memory (a table or a picture a window
// saves), by the rule of every output.
#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// Makes `bytes` the whole content of the output `fileName` through an `OutputSet`: written
// under a temporary name beside it and put in place only when complete, so a failure leaves
// the old file as it was; a special file (/dev/full, a FIFO) is written directly. Throws
// `IoError` naming the file as an output, as `LineWriter` does.
// Unlike `LineWriter` it never looks at a stop request: the window saves such a file at any
// time, and a request left by a cancelled command (kept until the next one starts) must not
// refuse the save.
void WriteWholeFile(const std::string& fileName, std::string_view bytes);

}  // namespace quillmere
