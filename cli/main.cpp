#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"
#include "processing/platform/stop_request.h"

int main(int argc, char** argv) {
    quillmere::PrepareConsole();
    const std::vector<std::string> arguments = quillmere::ArgumentsAsUtf8(argc, argv);
    std::vector<const char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    pointers.push_back(nullptr);
    const int status = quillmere::RunCli(static_cast<int>(arguments.size()), pointers.data(), std::cout, std::cerr);
    // A command stopped by a signal ends as that signal would have ended it, now that its
    // temporary files are gone, so that the shell sees what happened.
    if (const int signal = quillmere::StopReason(); signal != 0 && status == 128 + signal) {
        std::cerr.flush();
        quillmere::EndAsStoppedBy(signal);
    }
    return status;
}
