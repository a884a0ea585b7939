#include <csignal>
#include <iostream>

#include "cli.h"
#include "stop_request.h"

int main(int argc, char** argv) {
    const int status = quillmere::RunCli(argc, argv, std::cout, std::cerr);
    // A command stopped by a signal ends as that signal would have ended it, now that its
    // temporary files are gone, so that the shell sees what happened.
    if (const int signal = quillmere::StopReason(); signal != 0 && status == 128 + signal) {
        std::cerr.flush();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
