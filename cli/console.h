// What the command line needs of its console and process beyond the core, with a POSIX side
// (console_posix.cpp) and a Windows side (console_windows.cpp): stop requests from Ctrl+C and
// the like, whether standard error is a terminal, unbuffered writes to it, and the arguments
// as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

// Ctrl+C, a hang-up or a termination request (on Windows: Ctrl+C, Ctrl+Break, closing the
// console, logging off) asks the running command to stop, with the signal's number as the
// reason. A closed pipe on an output is an ordinary write error instead of a silent death.
void InstallStopSignals();

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// Writes `text` to standard error at once, past any buffering; failures are ignored.
void WriteToStandardError(std::string_view text);

// The program's arguments as UTF-8: `argv` as it is on POSIX; on Windows the UTF-16 command
// line, converted, so that a file name in any script reaches the core whole.
std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv);

// Prepares standard output and error: on Windows they take bytes as they are (no CR added
// before LF) and the console shows UTF-8 and the progress line's escapes.
void PrepareConsole();

// Ends the process as the stop signal `signal` ends a program (on Windows, with exit code
// 128 + signal, since Windows has no such end).
[[noreturn]] void EndAsStoppedBy(int signal);

}  // namespace quillmere
