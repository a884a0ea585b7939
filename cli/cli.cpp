#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "cli/console.h"
#include "processing/commands/address_correction.h"
#include "processing/commands/clean.h"
#include "processing/commands/common_domain_screen.h"
#include "processing/commands/dedup.h"
#include "processing/commands/domain_split.h"
#include "processing/commands/format_screen.h"
#include "processing/commands/list_toolkit.h"
#include "processing/files/list_file.h"
#include "processing/platform/errors.h"
#include "processing/platform/progress.h"
#include "processing/platform/stop_request.h"
#include "processing/settings/builtin_lists.h"
#include "processing/settings/settings_files.h"
#include "processing/text/primitives.h"
#include "processing/version.h"

namespace quillmere {

namespace {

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
std::string ErrorLine(const Error& error) {
    std::string line = "quillmere: ";
    if (!error.file().empty()) {
        line += FileRoleText(error.role());
        line += " '" + EscapeControlBytes(error.file()) + "': ";
    }
    return line + EscapeControlBytes(ErrorReportText(error.what())) + "\n";
}

std::string CtrlZWarning(const std::string& input, const CtrlZStop& stop) {
    return "quillmere: warning: input file '" + EscapeControlBytes(input) + "': a Ctrl-Z at the start of line " +
           std::to_string(stop.line) + " ends the input; the " + std::to_string(stop.bytesLeft) +
           " bytes from it on were not read.\n";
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

// "12.3%" of `part` in `whole`.
std::string Share(std::int64_t part, std::int64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%",
                  whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// The statistics as a table for people: the `top` most frequent domains (all for 0), then the
// totals.
std::string StatsTable(const DomainCounts& counts, const std::vector<std::string>& commonDomains, std::size_t top) {
    std::unordered_set<std::string> common;
    for (const std::string& entry : commonDomains) {
        common.insert(LowerAscii(entry));
    }
    const std::size_t rows = top == 0 ? counts.domains.size() : std::min(top, counts.domains.size());
    std::size_t width = 6;
    for (std::size_t i = 0; i < rows; ++i) {
        width = std::max(width, counts.domains[i].first.size());
    }
    std::string table;
    const auto row = [&](std::string_view domain, std::string_view lines, std::string_view share,
                         std::string_view isCommon) {
        std::string line(domain);
        line.append(width + 2 - std::min(width, domain.size()), ' ');
        line.append(12 - std::min<std::size_t>(12, lines.size()), ' ').append(lines);
        line.append(9 - std::min<std::size_t>(9, share.size()), ' ').append(share);
        line.append("  ").append(isCommon);
        table += line + "\n";
    };
    row("domain", "lines", "share", "common");
    std::int64_t inCommon = 0;
    for (std::size_t i = 0; i < counts.domains.size(); ++i) {
        const auto& [domain, lines] = counts.domains[i];
        const bool isCommon = common.count(domain) != 0;
        inCommon += isCommon ? lines : 0;
        if (i < rows) {
            row(domain, std::to_string(lines), Share(lines, counts.total), isCommon ? "yes" : "no");
        }
    }
    table += "\ntotal lines: " + std::to_string(counts.total) + "\n";
    table += "lines without an address: " + std::to_string(counts.withoutAddress) + "\n";
    table += "distinct domains: " + std::to_string(counts.domains.size()) + "\n";
    table += "lines in common domains: " + std::to_string(inCommon) + " (" + Share(inCommon, counts.total) + ")\n";
    return table;
}

// The statistics as CSV: a header, then every domain with its lines, in the table's order.
std::string StatsCsv(const DomainCounts& counts) {
    std::string csv = "domain,lines\n";
    for (const auto& [domain, lines] : counts.domains) {
        csv += CsvField(domain) + "," + std::to_string(lines) + "\n";
    }
    return csv;
}

// The edit distance of two short words.
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown command 'formt'; did you mean format?" when the first argument is no command but
// close to one; empty otherwise.
std::string NearestCommandHint(CLI::App& app, int argc, const char* const* argv) {
    if (argc < 2 || argv[1][0] == '-') {
        return {};
    }
    const std::string_view given = argv[1];
    std::string best;
    std::size_t bestDistance = 3;  // farther than two edits is no typo
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == given) {
            return {};
        }
        const std::size_t distance = Distance(given, command->get_name());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = command->get_name();
        }
    }
    return best.empty() ? std::string() : "unknown command '" + std::string(given) + "'; did you mean " + best + "?";
}

// INPUT and the command's two outputs, named and explained as the command's help shows them.
void AddFiles(CLI::App& command, PassFiles& files, const char* firstOut, const char* firstHelp,
              const char* secondOut = "REJECT", const char* secondHelp = "where the other lines go") {
    command.add_option("INPUT", files.input, "the address list to read (- for standard input)")->required();
    command.add_option(firstOut, files.match, firstHelp)->required();
    command.add_option(secondOut, files.reject, secondHelp)->required();
}

void AddDomainsOption(CLI::App& command, ListOptions& lists) {
    command.add_option(
        "--domains", lists.domainsFile,
        "the common mailbox domains, one a line (default: tolbrick.ini beside the program, else the built-in list)");
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "quillmere: clean lists of e-mail addresses, one address a line.\n"
        "Every command reads INPUT and writes its outputs; output lines end in CR LF."};
    app.name("quillmere");
    app.require_subcommand(1);
    app.set_version_flag("--version", "quillmere " + std::string(kVersion));

    PassFiles files;
    ListOptions lists;
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "no progress line (shown on a terminal when a run takes over a second)");
    unsigned threads = 0;
    app.add_option("--threads", threads,
                   "how many threads format, correct, common and split work with (default: every available core)")
        ->check(CLI::Range(1U, 1024U));
    app.fallthrough();  // --quiet may also follow the command's files

    auto* format =
        app.add_subcommand("format",
                           "Format screen: lines that begin with a letter or digit and end in .cn .tv .tw .gs .hk .cc\n"
                           ".sg .jp .com .net .org .edu .gov or .biz go to MATCH, the rest to REJECT; every line is\n"
                           "written lower-cased. Prints: total matched unmatched.\n"
                           "Example: quillmere format list.txt good.txt bad.txt");
    AddFiles(*format, files, "MATCH", "where the lines that pass go");

    auto* correct =
        app.add_subcommand("correct",
                           "Address correction: repairs separators around the \"@\", runs of dots, dashes and\n"
                           "underscores, stray separators and garbage after a known suffix or a common domain, then\n"
                           "writes acceptable addresses to MATCH and the rest to REJECT. An empty input gives one\n"
                           "line \"@\". Prints: total matched unmatched.\n"
                           "Example: quillmere correct list.txt repaired.txt rest.txt --suffixes2 \".cn#.hk#.de\"");
    AddFiles(*correct, files, "MATCH", "where the acceptable repaired addresses go");
    AddDomainsOption(*correct, lists);
    correct->add_option(
        "--suffixes2", lists.suffixes2,
        "the two-letter suffixes, \"#\"-joined (default: mirevant.ini beside the program, else built in)");
    correct->add_option("--suffixes3", lists.suffixes3, "the three-letter suffixes, \"#\"-joined");
    correct->add_option("--suffixes4", lists.suffixes4, "the four-letter suffixes, \"#\"-joined");
    std::string audit;
    correct->add_option("--audit", audit,
                        "also write a CSV file (line,before,after,action,reason) with a row for every line the "
                        "correction changed");

    auto* common =
        app.add_subcommand("common",
                           "Common-domain screen: addresses whose domain is one of the common mailbox domains go to\n"
                           "MATCH, the rest to REJECT; lines are lower-cased and doubled \"@\" collapsed.\n"
                           "Prints: total matched unmatched. Example: quillmere common list.txt free.txt other.txt");
    AddFiles(*common, files, "MATCH", "where the addresses of listed domains go");
    AddDomainsOption(*common, lists);

    auto* split = app.add_subcommand(
        "split",
        "Domain split: the lines of each common mailbox domain go to a file of their own, named\n"
        "from NAME as <NAME without its last 4 characters>_<domain>_<count>.<its last 3>; all\n"
        "other lines go to REJECT. Lines are written as read. Prints: loaded moved left.\n"
        "Example: quillmere split list.txt out/list.txt out/rest.txt (gives out/list_qq.com_12.txt, ...)");
    AddFiles(*split, files, "NAME", "the name the per-domain file names are built from (not written)");
    AddDomainsOption(*split, lists);

#ifdef QUILLMERE_HAS_CLEANING
    bool noTypos = false;
    auto* clean = app.add_subcommand(
        "clean",
        "Cleaning: takes the address out of each line (\"Name <address>\", mailto:, quotes, blanks,\n"
        "trailing punctuation), checks it (local part and domain lengths, a real public suffix, IDNA\n"
        "rules for internationalised domains), repairs only what is certain (blanks and separators\n"
        "around the \"@\", doubled \"@\", a trailing dot, a repeated top-level domain) and fixes typos\n"
        "of common mailbox domains (gmial.com -> gmail.com) unless --no-typos. The address goes to\n"
        "CLEAN lower-cased, a line without a valid address to REJECTED as read. A valid address is\n"
        "never changed beyond letter case. Prints: total clean rejected.\n"
        "Example: quillmere clean list.txt clean.txt rejected.txt --audit changes.csv");
    AddFiles(*clean, files, "CLEAN", "where the clean addresses go", "REJECTED", "where the lines without one go");
    clean->add_option("--audit", audit,
                      "also write a CSV file (line,before,after,action,reason) with a row for every line that "
                      "was changed or rejected");
    AddDomainsOption(*clean, lists);
    clean->add_flag("--no-typos", noTypos, "leave domains that look like typos of common domains as they are");
#endif

    std::vector<std::string> suppressionLists;
    auto* suppress = app.add_subcommand(
        "suppress",
        "Suppression: lines whose address is in any of the lists go to REMOVED, the others to KEPT, as\n"
        "read. Addresses compare without blanks at either end and without regard to case; a list\n"
        "entry \"@example.com\" removes every address of that domain. Prints: total kept removed.\n"
        "Example: quillmere suppress list.txt kept.txt removed.txt --list unsubscribed.txt --list bounced.txt");
    AddFiles(*suppress, files, "KEPT", "where the lines no list names go", "REMOVED",
             "where the lines a list names go");
    suppress->add_option("--list", suppressionLists, "a suppression list, one address or @domain a line")->required();

    std::string memory = "1G";
    auto* dedup = app.add_subcommand(
        "dedup",
        "Duplicates: the first occurrence of each address goes to KEPT, in input order, every later one\n"
        "(and every blank line) to DUPLICATES, as read. Addresses compare without blanks at either end\n"
        "and without regard to case. Lists bigger than --memory spill to temporary files beside KEPT.\n"
        "Prints: total kept removed. Example: quillmere dedup list.txt unique.txt repeated.txt --memory 2G");
    AddFiles(*dedup, files, "KEPT", "where the first occurrences go", "DUPLICATES", "where the later occurrences go");
    dedup->add_option("--memory", memory, "how much memory the addresses seen may take (default 1G; such as 64M)");

    std::string extractOutput;
    auto* extract = app.add_subcommand(
        "extract",
        "Extraction: every e-mail address in any text (web pages, CSV exports, mail headers, \"Name\n"
        "<address>\" lines), each distinct address once, as first spelled, in order of first\n"
        "appearance, one a line. Prints: found distinct. Example: quillmere extract page.html list.txt");
    extract->add_option("INPUT", files.input, "the text to search")->required();
    extract->add_option("OUTPUT", extractOutput, "where the addresses go")->required();

    std::size_t top = 20;
    bool csv = false;
    auto* stats = app.add_subcommand(
        "stats",
        "Domain statistics: the lines of each domain (what follows the last \"@\", without regard to\n"
        "case), most frequent first, with their share and whether the domain is a common one;\n"
        "then the totals. Example: quillmere stats list.txt --top 10");
    stats->add_option("INPUT", files.input, "the address list to read")->required();
    stats->add_option("--top", top, "how many domains the table shows (default 20, 0 for all)");
    stats->add_flag("--csv", csv, "print \"domain,lines\" rows of every domain instead, for other programs");
    AddDomainsOption(*stats, lists);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << "quillmere " << kVersion << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        const std::string hint = NearestCommandHint(app, argc, argv);
        err << "quillmere: " << (hint.empty() ? std::string(e.what()) : hint) << "\n"
            << "usage: quillmere COMMAND INPUT OUT1 OUT2 [options]   (quillmere --help for more)\n";
        return 2;
    }

    // A stop request ends the command at its next block of input or output, so that its
    // temporary files are removed on the way out (see console.h).
    InstallStopSignals();
    ClearStopRequest();
    OpenFileHold heldLists;
    lists.hold = &heldLists;
    try {
        std::optional<ProgressLine> progress(std::in_place, !quiet && StandardErrorIsTerminal());
        const auto print = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
            progress.reset();  // the progress line is gone before anything else is printed
            out << a << ' ' << b << ' ' << c << '\n';
        };
        const auto printPass = [&](const PassCounts& counts) {
            print(counts.total, counts.matched, counts.unmatched);
            if (counts.endedAtCtrlZ) {
                err << CtrlZWarning(files.input, *counts.endedAtCtrlZ);
            }
        };
        if (*format) {
            printPass(FormatScreen(files, LeadCharList(), FormatSuffixList(), threads));
        } else if (*correct) {
            printPass(audit.empty() ? AddressCorrection(files, lists.Domains(), lists.Suffixes(), {}, threads)
                                    : AuditedAddressCorrection(files, lists.Domains(), lists.Suffixes(), audit));
#ifdef QUILLMERE_HAS_CLEANING
        } else if (*clean) {
            CleanOptions options{lists.Domains(), !noTypos, audit};
            const CleanCounts counts = Clean(files, options);
            printPass(PassCounts{counts.total, counts.clean, counts.rejected, counts.endedAtCtrlZ});
#endif
        } else if (*common) {
            printPass(CommonDomainScreen(files, lists.Domains(), threads));
        } else if (*split) {
            const SplitCounts counts =
                DomainSplit({files.input, files.match, files.reject}, lists.Domains(), {}, threads);
            print(counts.loaded, counts.moved, counts.left);
        } else if (*suppress) {
            const SuppressionList list = LoadSuppressionLists(suppressionLists, heldLists);
            printPass(Suppress(files, list));
        } else if (*dedup) {
            DedupOptions options;
            options.memoryBudget = ParseMemorySize(memory);
            printPass(Dedup(files, options));
        } else if (*extract) {
            const ExtractCounts counts = Extract(files.input, extractOutput);
            progress.reset();
            out << counts.found << ' ' << counts.distinct << '\n';
        } else if (*stats) {
            const std::vector<std::string> domains = csv ? std::vector<std::string>{} : lists.Domains();
            const DomainCounts counts = CountDomains(files.input);
            progress.reset();
            out << (csv ? StatsCsv(counts) : StatsTable(counts, domains, top));
            if (counts.endedAtCtrlZ) {
                err << CtrlZWarning(files.input, *counts.endedAtCtrlZ);
            }
        }
        if (!out.flush()) {
            err << "quillmere: standard output: the counts cannot be written.\n";
            return 1;
        }
    } catch (const Stopped&) {
        const int signal = StopReason();
        err << "quillmere: stopped (signal " << signal << "); no output file was replaced.\n";
        return 128 + signal;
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

}  // namespace quillmere
