#include "cli.h"

#include <CLI/CLI.hpp>
#include <string>

#include "errors.h"
#include "format_screen.h"

namespace quillmere {

namespace {

void AddFiles(CLI::App& command, PassFiles& files, const char* firstOut, const char* secondOut) {
    command.add_option("INPUT", files.input, "the address list to read")->required();
    command.add_option(firstOut, files.match, "where the lines that pass go")->required();
    command.add_option(secondOut, files.reject, "where the other lines go")->required();
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"quillmere: clean lists of e-mail addresses, one address a line.\n"
                 "Every command reads INPUT and writes two files; output lines end in CR LF."};
    app.name("quillmere");
    app.require_subcommand(1);

    PassFiles files;
    auto* format = app.add_subcommand(
        "format",
        "Format screen: lines that begin with a letter or digit and end in .cn .tv .tw .gs .hk .cc .sg .jp\n"
        ".com .net .org .edu .gov or .biz go to MATCH, the rest to REJECT, all lower-cased.\n"
        "Prints: total matched unmatched.");
    AddFiles(*format, files, "MATCH", "REJECT");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "quillmere: " << e.what() << "\n"
            << "usage: quillmere COMMAND INPUT OUT1 OUT2 [options]   (quillmere --help for more)\n";
        return 2;
    }

    try {
        if (*format) {
            const PassCounts counts = FormatScreen(files);
            out << counts.total << ' ' << counts.matched << ' ' << counts.unmatched << '\n';
        }
    } catch (const Error& e) {
        err << ErrorReportText(e.what()) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quillmere
