#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/usage.h"
#include "processing/commands/command_table.h"
#include "processing/files/list_file.h"
#include "processing/files/output_set.h"
#include "processing/platform/errors.h"
#include "processing/platform/native_files.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/settings/builtin_lists.h"
#include "processing/settings/settings_files.h"
#include "processing/text/primitives.h"
#include "processing/version.h"

namespace quillmere {

namespace {

// The status of a program that a broken pipe ends: 128 + SIGPIPE, as the shell shows it.
constexpr int kBrokenPipeStatus = 128 + 13;

// The options before the command.
struct GlobalOptions {
    bool quiet = false;
    unsigned threads = 0;
};

// What a command reads beside its files: the window's lists, or what the options give.
struct ListOptions {
    std::optional<std::string> domainsFile;
    std::optional<std::string> suffixes2;
    std::optional<std::string> suffixes3;
    std::optional<std::string> suffixes4;
    // A list file read stays protected like the input until the command ends, so that it can
    // never be chosen as one of its outputs.
    OpenFileHold* hold = nullptr;

    // The list the window would show: the domain-list file where the window keeps it (see
    // `LocateSettings`), else the built-in list. Read only; the window alone writes that file.
    std::vector<std::string> Domains() const {
        if (domainsFile) {
            return LoadMemoList(*domainsFile, FileRole::DomainList, hold);
        }
        SettingsFiles settings(LocateSettings(ProgramFolder()));
        const auto stored = settings.LoadDomainListText();
        if (stored && hold != nullptr) {
            hold->HoldPath(settings.DomainListReadPath());
        }
        return stored ? MemoEntries(*stored) : BuiltinCommonDomains();
    }
    // The texts the window would show, from the settings file where the window keeps it, each
    // replaced by its option when given.
    SuffixTexts Suffixes() const {
        SettingsFiles settings(LocateSettings(ProgramFolder()));
        SuffixTexts texts = settings.LoadSuffixTexts();
        if (suffixes2) {
            texts.two = *suffixes2;
        }
        if (suffixes3) {
            texts.three = *suffixes3;
        }
        if (suffixes4) {
            texts.four = *suffixes4;
        }
        return texts;
    }
};

// "quillmere: output file 'b.txt': Invalid filename." Control bytes of a name or message are
// shown escaped, never sent to the terminal as they are.
// Whether `file`, a UTF-8 name, names a folder.
bool IsFolder(const std::string& file) {
    std::error_code ignored;
    return std::filesystem::is_directory(std::filesystem::path(std::u8string(file.begin(), file.end())), ignored);
}

std::string ErrorLine(const Error& error) {
    std::string line = "quillmere: ";
    std::string message = ErrorReportText(error.what());
    if (!error.file().empty()) {
        line += FileRoleText(error.role());
        line += " '" + EscapeControlBytes(error.file()) + "': ";
        // The window says what the system says of a folder; a shell's user is told what it is.
        if (message == ErrorReportText("File access denied") && IsFolder(error.file())) {
            message = "Is a directory.";
        }
#ifndef _WIN32
        // The system's number alone says nothing of why: here only this run can hold the file.
        // (On Windows another program holding it gives the same number, which stays as it is.)
        const auto* io = dynamic_cast<const IoError*>(&error);
        if (io != nullptr && io->code() == kSharingConflictCode && error.role() == FileRole::Output) {
            message = "this run already uses the file, as its input, a list or another output (" +
                      message.substr(0, message.empty() ? 0 : message.size() - 1) + ").";
        }
#endif
    }
    return line + EscapeControlBytes(message) + "\n";
}

std::string CtrlZWarning(const std::string& input, const CtrlZStop& stop) {
    return "quillmere: warning: input file '" + EscapeControlBytes(input) + "': a Ctrl-Z at the start of line " +
           std::to_string(stop.line) + " ends the input; the " + std::to_string(stop.bytesLeft) +
           " bytes from it on were not read.\n";
}

std::string LoneCrWarning(const std::string& input, std::int64_t dropped) {
    return "quillmere: warning: input file '" + EscapeControlBytes(input) + "': " + std::to_string(dropped) +
           (dropped == 1 ? " lone carriage return was" : " lone carriage returns were") +
           " dropped; the file may use old-style line ends.\n";
}

// "12,345,678".
std::string Grouped(std::int64_t value) {
    std::string digits = std::to_string(value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

// One self-updating line on standard error while a run takes longer than a second: the share
// of the input read, the lines so far and the lines a second. Cleared at the end. A thread of
// its own reads the core's published progress five times a second.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) {
        CurrentProgress().Reset();
        if (enabled) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    ~ProgressLine() {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        bool shown = false;
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_done; })) {
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (seconds < 1.0) {
                continue;
            }
            const RunProgress& progress = CurrentProgress();
            const std::int64_t lines = progress.lines.load(std::memory_order_relaxed);
            std::string text = "\rquillmere: ";
            if (const double share = progress.Share(); share >= 0) {
                text += std::to_string(static_cast<int>(share * 100)) + "% read, ";
            }
            text += Grouped(lines) + " lines, " +
                    Grouped(static_cast<std::int64_t>(static_cast<double>(lines) / seconds)) + " lines/s\x1b[K";
            Write(text);
            shown = true;
        }
        if (shown) {
            Write("\r\x1b[K");
        }
    }
    static void Write(const std::string& text) { WriteToStandardError(text); }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
};

// The values a subcommand's files and options take when it is parsed.
struct Subcommand {
    struct Value {
        std::string text;
        bool flag = false;
        std::size_t count = 0;
    };
    const Command* command = nullptr;
    CLI::App* app = nullptr;
    std::vector<std::vector<std::string>> files;
    std::vector<Value> options;
};

// The help shows each value by what it is ("--audit FILE", "--top N"), never the parser's types.
void AddFile(Subcommand& sub, const CommandFile& file, std::vector<std::string>& names) {
    if (file.IsOption()) {
        sub.app->add_option(file.name, names, file.help)->required()->option_text("FILE ...");
    } else {
        names.resize(1);
        sub.app->add_option(file.name, names.front(), file.help)->required()->option_text(" ");
    }
}

void AddOption(Subcommand& sub, const CommandOption& option, Subcommand::Value& value) {
    const std::string valueName(option.valueName != nullptr ? option.valueName : "TEXT");
    switch (option.kind) {
        case OptionKind::Flag:
            sub.app->add_flag(option.name, value.flag, option.help);
            break;
        case OptionKind::Text: {
            CLI::Option* added = sub.app->add_option(option.name, value.text, option.help)->option_text(valueName);
            if (option.check != nullptr) {
                // A value that will not do is a mistake in the arguments, told before anything runs.
                added->check(CLI::Validator([check = option.check](std::string& text) { return check(text); }, ""));
            }
            break;
        }
        case OptionKind::Count:
            sub.app->add_option(option.name, value.count, option.help)
                ->option_text("N")
                ->check(CLI::Validator(
                    [](std::string& text) {
                        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                        return digits ? std::string() : "'" + text + "' is no whole number";
                    },
                    ""));
            break;
    }
}

void AddListOptions(CLI::App& app, ListNeed need, ListOptions& lists) {
    if (need == ListNeed::None) {
        return;
    }
    app.add_option(
           "--domains", lists.domainsFile,
           "the common mailbox domains, one a line (default: tolbrick.ini beside the program, else the built-in list)")
        ->option_text("FILE");
    if (need == ListNeed::DomainsAndSuffixes) {
        app.add_option(
            "--suffixes2", lists.suffixes2,
            "the two-letter suffixes, \"#\"-joined (default: mirevant.ini beside the program, else built in)");
        app.add_option("--suffixes3", lists.suffixes3, "the three-letter suffixes, \"#\"-joined");
        app.add_option("--suffixes4", lists.suffixes4, "the four-letter suffixes, \"#\"-joined");
    }
}

// The subcommand of a table entry: its files in order (the positional ones as positionals),
// its options, the lists it reads, its help and example.
void AddSubcommand(CLI::App& app, const Command& command, Subcommand& sub, ListOptions& lists) {
    sub.command = &command;
    sub.app = app.add_subcommand(command.name, std::string(command.summary) + "\nExample: " + command.example);
    sub.files.resize(command.files.size());
    sub.options.resize(command.options.size());
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        if (!command.files[i].IsOption()) {
            AddFile(sub, command.files[i], sub.files[i]);
        }
    }
    for (std::size_t i = 0; i < command.options.size(); ++i) {
        AddOption(sub, command.options[i], sub.options[i]);
    }
    AddListOptions(*sub.app, command.lists, lists);
    for (std::size_t i = 0; i < command.files.size(); ++i) {
        if (command.files[i].IsOption()) {
            AddFile(sub, command.files[i], sub.files[i]);
        }
    }
}

// "format, correct, common and split".
std::string ThreadedCommandNames() {
    std::vector<std::string> names;
    for (const Command& command : Commands()) {
        if (command.threaded) {
            names.emplace_back(command.name);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// What the table's run is given for a parsed subcommand: the options not given take their
// defaults.
CommandArgs ArgsOf(const Subcommand& sub, const ListOptions& lists, unsigned threads) {
    CommandArgs args;
    args.files = sub.files;
    for (std::size_t i = 0; i < sub.options.size(); ++i) {
        const CommandOption& option = sub.command->options[i];
        const bool given = sub.app->count(option.name) != 0;
        const Subcommand::Value& value = sub.options[i];
        if (given) {
            args.options.emplace_back(option.kind == OptionKind::Flag    ? std::string("1")
                                      : option.kind == OptionKind::Count ? std::to_string(value.count)
                                                                         : value.text);
        } else if (option.defaultValue != nullptr) {
            args.options.emplace_back(option.defaultValue);
        } else {
            args.options.emplace_back();
        }
    }
    args.domains = [&lists] { return lists.Domains(); };
    args.suffixes = [&lists] { return lists.Suffixes(); };
    args.threads = threads;
    return args;
}

void PrintResult(const CommandResult& result, const Subcommand& sub, std::ostream& out, std::ostream& err);

// Runs the parsed subcommand and prints what it prints: its counts on one line, or its
// report; then the warnings of lone CRs dropped and of a Ctrl-Z that ended its input.
void RunSubcommand(const Subcommand& sub, const ListOptions& lists, const GlobalOptions& global, std::ostream& out,
                   std::ostream& err) {
    std::optional<ProgressLine> progress(std::in_place, !global.quiet && StandardErrorIsTerminal());
    const CommandResult result = sub.command->run(ArgsOf(sub, lists, global.threads));
    progress.reset();  // the progress line is gone before anything else is printed
    // With an output on standard output ("-"), the counts go to standard error, out of its way.
    for (std::size_t i = 0; i < sub.files.size(); ++i) {
        const bool written = DialogOf(sub.command->files[i].dialog).kind == DialogKind::Save;
        if (written && std::find(sub.files[i].begin(), sub.files[i].end(), "-") != sub.files[i].end()) {
            return PrintResult(result, sub, err, err);
        }
    }
    PrintResult(result, sub, out, err);
}

void PrintResult(const CommandResult& result, const Subcommand& sub, std::ostream& out, std::ostream& err) {
    if (!result.report.empty()) {
        out << result.report;
    } else {
        for (std::size_t i = 0; i < result.counts.size(); ++i) {
            out << (i == 0 ? "" : " ") << result.counts[i];
        }
        out << '\n';
    }
    if (result.loneCrsDropped > 0) {
        err << LoneCrWarning(sub.files.front().front(), result.loneCrsDropped);
    }
    if (result.endedAtCtrlZ) {
        err << CtrlZWarning(sub.files.front().front(), *result.endedAtCtrlZ);
    }
    for (const std::string& warning : result.warnings) {
        err << "quillmere: warning: input file '" << EscapeControlBytes(sub.files.front().front())
            << "': " << EscapeControlBytes(warning) << ".\n";
    }
}

// Runs the command and turns what ends it into the exit status: 0, 1 for a failure (its
// message on standard error), 128 + the signal for a stop request.
int RunGuarded(const Subcommand& sub, const ListOptions& lists, const GlobalOptions& global, std::ostream& out,
               std::ostream& err) {
    try {
        RunSubcommand(sub, lists, global, out, err);
        if (!out.flush()) {
            // A reader that went away (`| head`) ends the program quietly, as it ends coreutils.
            if (errno == EPIPE) {
                return kBrokenPipeStatus;
            }
            err << "quillmere: standard output: the counts cannot be written.\n";
            return 1;
        }
    } catch (const Stopped&) {
        const int signal = StopReason();
        err << "quillmere: stopped (signal " << signal << ")"
            << (SomeOutputNotRestored() ? "; some output files could not be given their old content back.\n"
                                        : "; no output file was replaced.\n");
        return 128 + signal;
    } catch (const UsageError& e) {
        err << "quillmere: " << sub.command->name << ": " << EscapeControlBytes(e.what()) << ".\n";
        return 2;
    } catch (const Error& e) {
        err << ErrorLine(e);
        return 1;
    } catch (const std::bad_alloc&) {
        err << "quillmere: Out of memory; no output file was replaced.\n";
        return 1;
    } catch (const std::exception& e) {
        err << "quillmere: unexpected failure: " << EscapeControlBytes(e.what()) << "; no output file was replaced.\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "quillmere: clean lists of e-mail addresses, one address a line.\n"
        "Every command reads INPUT and writes its outputs; output lines end in CR LF."};
    app.name("quillmere");
    app.require_subcommand(1);
    app.set_version_flag("--version", "quillmere " + std::string(kVersion));
    GlobalOptions global;
    app.add_flag("-q,--quiet", global.quiet, "no progress line (shown on a terminal when a run takes over a second)");
    app.add_option("--threads", global.threads,
                   "how many threads " + ThreadedCommandNames() + " work with (default: every available core)")
        ->check(CLI::Range(1U, 1024U))
        ->option_text("N");
    app.fallthrough();  // --quiet may also follow the command's files

    ListOptions lists;
    std::vector<Subcommand> subcommands(Commands().size());
    for (std::size_t i = 0; i < Commands().size(); ++i) {
        AddSubcommand(app, Commands()[i], subcommands[i], lists);
    }
    if (argc >= 2 && std::string_view(argv[1]) == "help") {
        // "quillmere help" and "quillmere help COMMAND", as many programs take them.
        const Command* command = argc >= 3 ? FindCommand(argv[2]) : nullptr;
        out << (command != nullptr ? app.get_subcommand(command->name)->help("quillmere") : app.help());
        return 0;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << "quillmere " << kVersion << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        err << UsageErrorText(app, argc, argv, e.what());
        return 2;
    }

    // A stop request ends the command at its next block of input or output, so that its
    // temporary files are removed on the way out (see console.h).
    InstallStopSignals();
    ClearStopRequest();
    OpenFileHold heldLists;
    lists.hold = &heldLists;
    const auto chosen =
        std::find_if(subcommands.begin(), subcommands.end(), [](const Subcommand& sub) { return sub.app->parsed(); });
    const int status = RunGuarded(*chosen, lists, global, out, err);
    // What the run found of runs that were stopped before it: sets settled, files removed.
    for (const std::string& note : TakeOutputNotes()) {
        err << "quillmere: " << EscapeControlBytes(note) << ".\n";
    }
    return status;
}

}  // namespace quillmere
