#include "processing/commands/command_table.h"

#include <algorithm>
#include <stdexcept>

#include "processing/commands/address_correction.h"
#include "processing/commands/common_domain_screen.h"
#include "processing/commands/dedup.h"
#include "processing/commands/domain_report.h"
#include "processing/commands/domain_split.h"
#include "processing/commands/format_screen.h"
#include "processing/commands/list_toolkit.h"
#include "processing/commands/table_commands.h"
#include "processing/platform/errors.h"
#ifdef QUILLMERE_HAS_CLEANING
#include "processing/commands/clean.h"
#endif

namespace quillmere {

// Gives the text of the option at this position in the command's option list. An unset option and
// one set to empty text look the same to the caller, and a position past the end throws
// std::out_of_range.
const std::string& CommandArgs::Text(std::size_t index) const {
    // Static because the function returns a reference: the empty string must outlive the call.
    static const std::string none;
    const auto& value = options.at(index);
    return value ? *value : none;
}

// Reads an option as an unsigned number. An unset or empty option counts as 0, so a command that
// wants another default must find it already in its arguments.
std::uint64_t CommandArgs::Count(std::size_t index) const {
    const std::string& text = Text(index);
    std::size_t used = 0;
    // stoull stops at the first character that is not part of a number and stores how many it
    // used. For empty text the call is skipped, and used stays 0, which equals the size and passes
    // the check below.
    const unsigned long long value = text.empty() ? 0 : std::stoull(text, &used);
    // Rejects trailing text: "12x" parses as 12 with used at 2, but the size is 3, so the whole
    // value is refused instead of being cut short silently.
    if (used != text.size()) {
        throw Error("'" + text + "' is not a whole number");
    }
    return value;
}

// Passes one count to whoever is watching the run and does nothing when no hook is set, so passes
// may call it without checking. The index follows the order of the command's countCaptions; a
// nullopt value stands for a count with nothing to show yet.
void CommandArgs::ShowCount(std::size_t count, std::optional<std::int64_t> value) const {
    if (showCount) {
        showCount(count, value);
    }
}

// Finds the position of an option by its exact name, dashes included, as in "--audit". The result
// is the index that Text, Count and Flag take.
std::size_t Command::Option(std::string_view optionName) const {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (optionName == options[i].name) {
            return i;
        }
    }
    // An unknown name means that the calling code and the table disagree, so it is reported as a
    // std::out_of_range and not as the Error used for bad option values.
    throw std::out_of_range("no option " + std::string(optionName) + " in " + name);
}

const std::vector<DialogSpec>& DialogSpecs() {
    static const std::vector<DialogSpec> specs{
        // Lists, and the tables that mail platforms and spreadsheets export.
        {DialogRole::Input, DialogKind::Open, "打开文件", "Text Files(*.txt)|*.txt|表格文件|*.csv;*.tsv|所有文件|*",
         nullptr, "input"},
        {DialogRole::Match, DialogKind::Save, "符合条件数据另存为", nullptr, nullptr, "match", "符合"},
        {DialogRole::Reject, DialogKind::Save, "不符合条件数据另存为", nullptr, nullptr, "reject", "不符"},
        {DialogRole::Kept, DialogKind::Save, "保留数据另存为", nullptr, nullptr, "kept", "保留"},
        {DialogRole::Duplicates, DialogKind::Save, "重复数据另存为", nullptr, nullptr, "duplicates", "重复"},
        {DialogRole::SuppressionLists, DialogKind::OpenMany, "打开排除名单（可多选）", nullptr, nullptr, "lists"},
        {DialogRole::Removed, DialogKind::Save, "排除数据另存为", nullptr, nullptr, "removed", "排除"},
        // Addresses are found in any text: web pages, CSV exports, saved mails.
        {DialogRole::AnyText, DialogKind::Open, "打开要提取邮箱的文件", "所有文件(*)|*|Text Files(*.txt)|*.txt", "",
         "anytext"},
        {DialogRole::Extracted, DialogKind::Save, "提取结果另存为", nullptr, nullptr, "extracted", "邮箱"},
        {DialogRole::Clean, DialogKind::Save, "清理结果另存为", nullptr, nullptr, "clean", "清理"},
        {DialogRole::Rejected, DialogKind::Save, "无法清理数据另存为", nullptr, nullptr, "rejected", "无法清理"},
        {DialogRole::SplitPattern, DialogKind::Pattern, "分域文件名样式", nullptr, nullptr, "pattern"},
        {DialogRole::Roles, DialogKind::Save, "角色邮箱另存为", nullptr, nullptr, "roles", "角色"},
        {DialogRole::Disposable, DialogKind::Save, "一次性邮箱另存为", nullptr, nullptr, "disposable", "一次性"},
    };
    return specs;
}

// Looks the role up by position. The bounds check turns a role without an entry into an exception
// instead of a read past the end. The reference stays valid because the list is static.
const DialogSpec& DialogOf(DialogRole role) {
    return DialogSpecs().at(static_cast<std::size_t>(role));
}

namespace {

constexpr const char* kInputHelp = "the address list to read (- for standard input)";
constexpr const char* kRejectHelp = "where the other lines go";

// The captions of the counts of a pass that sorts lines into two files.
const std::vector<const char*> kPassCaptions{"总数：", "符合：", "不符："};

// Maps the first three file slots to input, match and reject. It suits only commands that declare
// their files in that order with a single path each; suppress, whose second slot holds several
// lists, builds its PassFiles itself.
PassFiles PassFilesOf(const CommandArgs& args) {
    return {args.File(0), args.File(1), args.File(2)};
}

CommandResult PassResult(const PassCounts& counts) {
    CommandResult result;
    result.counts = {counts.total, counts.matched, counts.unmatched};
    result.endedAtCtrlZ = counts.endedAtCtrlZ;
    result.loneCrsDropped = counts.loneCrsDropped;
    return result;
}

// Asks for no lists from the caller: the lead characters and suffixes come from LeadCharList and
// FormatSuffixList when the command runs.
Command FormatCommand() {
    return {
        .name = "format",
        .summary =
            "Format screen: lines that begin with a letter or digit and end in .cn .tv .tw .gs .hk .cc\n"
            ".sg .jp .com .net .org .edu .gov or .biz go to MATCH, the rest to REJECT; every line is\n"
            "written lower-cased. Prints: total matched unmatched.",
        .example = "quillmere format list.txt good.txt bad.txt",
        .files = {{"INPUT", kInputHelp, DialogRole::Input},
                  {"MATCH", "where the lines that pass go", DialogRole::Match},
                  {"REJECT", kRejectHelp, DialogRole::Reject}},
        .threaded = true,
        .caption = "筛选正确",
        .hint = "筛选出格式正确的电邮",
        .countCaptions = kPassCaptions,
        .inToolsMenu = false,
        .run =
            [](const CommandArgs& args) {
                return PassResult(FormatScreen(PassFilesOf(args), LeadCharList(), FormatSuffixList(), args.threads));
            },
    };
}

// Runs one of two forms of the correction, depending on whether --audit names a file. Both take
// the common domains and the suffixes, which is why the command declares a need for both lists.
Command CorrectCommand() {
    return {
        .name = "correct",
        .summary =
            "Address correction: repairs separators around the \"@\", runs of dots, dashes and\n"
            "underscores, stray separators and garbage after a known suffix or a common domain, then\n"
            "writes acceptable addresses to MATCH and the rest to REJECT. An empty input gives one\n"
            "line \"@\". Prints: total matched unmatched.",
        .example = "quillmere correct list.txt repaired.txt rest.txt --suffixes2 \".cn#.hk#.de\"",
        .files = {{"INPUT", kInputHelp, DialogRole::Input},
                  {"MATCH", "where the acceptable repaired addresses go", DialogRole::Match},
                  {"REJECT", kRejectHelp, DialogRole::Reject}},
        .options = {{.name = "--audit",
                     .help = "also write a CSV file (line,before,after,action,reason) with a row for every line the "
                             "correction changed",
                     .kind = OptionKind::Text,
                     .valueName = "FILE"}},
        .lists = ListNeed::DomainsAndSuffixes,
        .threaded = true,
        .caption = "校正分离",
        .hint = "自动纠正错误格式电邮并分离",
        .countCaptions = kPassCaptions,
        .inToolsMenu = false,
        .run =
            [](const CommandArgs& args) {
                // The window's counts of a run before empty once its files are open.
                std::function<void()> afterOpen;
                // Without a watcher the hook stays an empty function. The total, index 0, is left
                // alone here; only the matched and unmatched counts are blanked.
                if (args.showCount) {
                    afterOpen = [&args] {
                        args.ShowCount(1, std::nullopt);
                        args.ShowCount(2, std::nullopt);
                    };
                }
                // Index 0 is --audit, the command's only option. Empty text selects the plain
                // correction.
                const std::string& audit = args.Text(0);
                const PassFiles files = PassFilesOf(args);
                // The thread count goes only to the plain correction; the audited one is called
                // without it, so the threads setting has no effect on a run with an audit file.
                return PassResult(
                    audit.empty() ? AddressCorrection(files, args.domains(), args.suffixes(), afterOpen, args.threads)
                                  : AuditedAddressCorrection(files, args.domains(), args.suffixes(), audit, afterOpen));
            },
    };
}

Command CommonCommand() {
    return {
        .name = "common",
        .summary =
            "Common-domain screen: addresses whose domain is one of the common mailbox domains go to\n"
            "MATCH, the rest to REJECT; lines are lower-cased and doubled \"@\" collapsed.\n"
            "Prints: total matched unmatched.",
        .example = "quillmere common list.txt free.txt other.txt",
        .files = {{"INPUT", kInputHelp, DialogRole::Input},
                  {"MATCH", "where the addresses of listed domains go", DialogRole::Match},
                  {"REJECT", kRejectHelp, DialogRole::Reject}},
        .lists = ListNeed::Domains,
        .threaded = true,
        .caption = "筛选免费",
        .hint = "分离出正确邮箱域名的电邮",
        .countCaptions = kPassCaptions,
        .inToolsMenu = false,
        .run =
            [](const CommandArgs& args) {
                // The domain list is fetched before the counts are blanked, so if fetching it
                // throws, the counts of the previous run are still on show.
                const std::vector<std::string> domains = args.domains();
                args.ShowCount(1, std::nullopt);
                args.ShowCount(2, std::nullopt);
                return PassResult(CommonDomainScreen(PassFilesOf(args), domains, args.threads));
            },
    };
}

Command SplitCommand() {
    return {
        .name = "split",
        .summary =
            "Domain split: the lines of each common mailbox domain go to a file of their own, named\n"
            "from NAME as <NAME without its last 4 characters>_<domain>_<count>.<its last 3>; all\n"
            "other lines go to REJECT. Lines are written as read. Prints: loaded moved left.",
        .example = "quillmere split list.txt out/list.txt out/rest.txt (gives out/list_qq.com_12.txt, ...)",
        .files = {{"INPUT", kInputHelp, DialogRole::Input},
                  {"NAME", "the name the per-domain file names are built from (not written)", DialogRole::SplitPattern},
                  {"REJECT", kRejectHelp, DialogRole::Reject}},
        .lists = ListNeed::Domains,
        .threaded = true,
        .caption = "分离域名",
        .hint = "分离为独立域名邮址文件",
        .countCaptions = kPassCaptions,
        .inToolsMenu = false,
        .run =
            [](const CommandArgs& args) {
                // A window shows the loaded count at once, the others once the bucket files are written.
                SplitHooks hooks;
                if (args.showCount) {
                    hooks.afterLoad = [&args](std::int64_t loaded) { args.ShowCount(0, loaded); };
                    hooks.afterBuckets = [&args](const SplitCounts& counts) {
                        args.ShowCount(1, counts.moved);
                        args.ShowCount(2, counts.left);
                    };
                }
                const SplitCounts counts =
                    DomainSplit({args.File(0), args.File(1), args.File(2)}, args.domains(), hooks, args.threads);
                CommandResult result;
                result.counts = {counts.loaded, counts.moved, counts.left};
                return result;
            },
    };
}

// The warnings of a table's run, and the rows they count; those rows went to the file `rest`
// names on the command line (`restFile`), or were only counted where `rest` is nothing.
void NoteTableRows(CommandResult& result, const TableNotes& notes, const char* rest, const std::string& restFile) {
    result.warnings = TableWarnings(notes, rest == nullptr ? std::string("counted as rows without an address")
                                                           : std::string("written as read to ") + rest);
    result.rowsWithoutColumn = notes.withoutColumn;
    result.rowsUnended = notes.unended;
    if (rest != nullptr) {
        result.tableRestFile = restFile;
    }
}

#ifdef QUILLMERE_HAS_CLEANING
// The last part of a file name, as a window names a file it wrote beside another.
std::string_view BaseName(std::string_view file) {
#ifdef _WIN32
    const std::size_t slash = file.find_last_of("/\\");
#else
    const std::size_t slash = file.rfind('/');
#endif
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

// The rows of an audit file whose only change is letter case, which the count of changed
// lines leaves out: each ends in the action "changed" and the reason "letter case" alone.
std::int64_t CaseOnlyRows(const std::string& audit) {
    constexpr std::string_view kCaseOnly = ",changed,letter case";
    LineReader reader(audit);
    std::int64_t rows = 0;
    while (!reader.AtEnd()) {
        rows += reader.ReadLine().ends_with(kCaseOnly) ? 1 : 0;
    }
    reader.Close();
    return rows;
}

CleanOptions CleanOptionsOf(const CommandArgs& args) {
    CleanOptions options{args.domains(), !args.Flag(1), args.Text(0), args.threads};
    options.roles = args.Text(2);
    options.disposable = args.Text(3);
    return options;
}

// Clean's counts, and for the window what it changed and what it took out of the clean file.
CommandResult CleanResult(const CleanCounts& counts, const CleanOptions& options) {
    CommandResult result;
    result.counts = {counts.total, counts.clean, counts.rejected};
    result.endedAtCtrlZ = counts.endedAtCtrlZ;
    const bool separated = !options.roles.empty() || !options.disposable.empty();
    if (separated) {
        result.counts.push_back(counts.roles);
        result.counts.push_back(counts.disposable);
    }
    if (!options.audit.empty()) {
        // What was changed, and where it is told line by line; the case-only changes
        // are named apart, as they have rows there but are not counted as changed.
        result.note = "已修正 " + std::to_string(counts.changed) + " 行（拼写 " + std::to_string(counts.typos) +
                      " 行；另有 " + std::to_string(CaseOnlyRows(options.audit)) + " 行只改大小写）；修改记录：" +
                      std::string(BaseName(options.audit));
    }
    if (separated) {
        // The window shows three counts; those taken out of the clean file are told here.
        result.note += std::string(result.note.empty() ? "" : "；") + "分出角色邮箱 " + std::to_string(counts.roles) +
                       " 行，一次性邮箱 " + std::to_string(counts.disposable) + " 行";
    }
    return result;
}

CommandResult RunClean(const CommandArgs& args) {
    const CleanOptions options = CleanOptionsOf(args);
    return CleanResult(Clean(PassFilesOf(args), options), options);
}

Command CleanCommand() {
    return {
        .name = "clean",
        .summary =
            "Cleaning: takes every address out of each line (\"Name <address>\", mailto:, quotes, blanks,\n"
            "trailing punctuation), whole or not at all, checks it (local part and domain lengths, a real\n"
            "public suffix, IDNA rules for internationalised domains), repairs only what is certain\n"
            "(blanks and separators around the \"@\", doubled \"@\", full-width dots, a trailing dot, a\n"
            "repeated top-level domain, a common domain's missing ending) and fixes typing slips of common\n"
            "mailbox domains (gmial.com -> gmail.com) and of .com, .net and .org unless --no-typos. The\n"
            "addresses go to CLEAN lower-cased, each on a line of its own, a line without a valid address\n"
            "to REJECTED as read. A valid address is never changed beyond letter case. With --roles or\n"
            "--disposable, role addresses (info@, sales@) and then addresses of throwaway domains go to\n"
            "files of their own instead of CLEAN. Prints: total clean rejected (clean: the lines of CLEAN),\n"
            "then, with --roles or --disposable, roles disposable (the lines of those files).",
        .example = "quillmere clean list.txt clean.txt rejected.txt --audit changes.csv",
        .files = {{"INPUT", kInputHelp, DialogRole::Input},
                  {"CLEAN", "where the clean addresses go", DialogRole::Clean},
                  {"REJECTED", "where the lines without one go", DialogRole::Rejected}},
        .options =
            {
                {.name = "--audit",
                 .help = "also write a CSV file (line,before,after,action,reason) with a row for every line that was "
                         "changed or rejected",
                 .kind = OptionKind::Text,
                 // The window writes it beside the clean file.
                 .window = {.fromFiles =
                                [](const std::vector<std::vector<std::string>>& files) {
                                    return AuditFileBeside(files.at(1).front());
                                }},
                 .valueName = "FILE"},
                {"--no-typos",
                 "leave domains that look like typos of common domains or endings as they are",
                 OptionKind::Flag,
                 nullptr,
                 {.checkBox = "修正常见邮箱域名的拼写错误（如 qq.con → qq.com）(&T)", .checkedMeansOff = true}},
                {.name = "--roles",
                 .help = "write role addresses (info@, admin@, noreply@, ...: a team, not a person) to this file "
                         "instead of CLEAN",
                 .kind = OptionKind::Text,
                 .window = {.checkBox = "分出角色邮箱（如 info@、admin@）(&R)", .saveAs = DialogRole::Roles},
                 .valueName = "FILE"},
                {.name = "--disposable",
                 .help = "write addresses of throwaway (disposable) domains to this file instead of CLEAN; the "
                         "common domains and the known mail providers' domains are never throwaway",
                 .kind = OptionKind::Text,
                 .window = {.checkBox = "分出一次性邮箱（如 mailinator.com）(&D)", .saveAs = DialogRole::Disposable},
                 .valueName = "FILE"},
            },
        .lists = ListNeed::Domains,
        .threaded = true,
        .caption = "智能清理(&C)",
        .hint = "取出每行中的邮箱地址，只修正确定的错误，可修正常见邮箱域名的拼写；修改记录写在清理结果旁",
        .countCaptions = {"总数：", "有效：", "拒绝："},
        .optionsText =
            "取出每行中的邮箱地址，只修正确定的错误；找不到有效地址的行另存。\n"
            "每一处修改和拒绝记在清理结果旁的 .audit.csv 文件里。",
        .run = RunClean,
    };
}

CommandResult RunTableClean(const CommandArgs& args, const TableChoice& choice) {
    const CleanOptions options = CleanOptionsOf(args);
    const TableRun<CleanCounts> run = TableClean(PassFilesOf(args), choice, options);
    CommandResult result = CleanResult(run.counts, options);
    NoteTableRows(result, run.notes, "REJECTED", args.File(2));
    return result;
}
#endif

// "address" or "mailbox"; anything else was turned away by the option's check.
KeyKind KeyKindOf(const std::string& value) {
    return value == "mailbox" ? KeyKind::Mailbox : KeyKind::Address;
}

// --key, shared by the commands that compare addresses; in the window a box that asks for the
// mailbox key, unticked at first, where `checkBox` is given.
CommandOption KeyOption(const char* checkBox) {
    return {.name = "--key",
            .help =
                "what makes two addresses one: address (as written, the default) or mailbox (the one mailbox "
                "their provider delivers them to: Gmail ignores dots and a +tag, googlemail.com is gmail.com, "
                "Outlook, iCloud, Yandex, Proton, Fastmail and others drop a +tag)",
            .kind = OptionKind::Text,
            .defaultValue = "address",
            .window = {.checkBox = checkBox, .checkedValue = "mailbox", .firstTicked = false},
            .valueName = "KEY",
            .check = [](const std::string& value) {
                return value == "address" || value == "mailbox" ? std::string()
                                                                : "'" + value + "' is no key (address or mailbox)";
            }};
}

Command SuppressCommand() {
    return {
        .name = "suppress",
        .summary =
            "Suppression: lines whose address is in any of the lists go to REMOVED, the others to KEPT, as\n"
            "read. Addresses compare without blanks at either end and without regard to case; a list\n"
            "entry \"@example.com\" removes every address of that domain. An entry of exactly 32, 40 or 64\n"
            "hex digits (either case) is the MD5, SHA-1 or SHA-256 digest of a lower-cased address, and\n"
            "removes the line whose address has that digest; digests and plain entries may share a list.\n"
            "Prints: total kept removed.",
        .example = "quillmere suppress list.txt kept.txt removed.txt --list unsubscribed.txt --list bounced.txt",
        .files = {{"INPUT", kInputHelp, DialogRole::Input},
                  {"--list", "a suppression list, one address, @domain or hex digest (MD5, SHA-1, SHA-256) a line",
                   DialogRole::SuppressionLists},
                  {"KEPT", "where the lines no list names go", DialogRole::Kept},
                  {"REMOVED", "where the lines a list names go", DialogRole::Removed}},
        .options = {KeyOption(nullptr),
                    {.name = "--subdomains",
                     .help = "an @domain entry also removes the addresses of every domain below it (@example.com: "
                             "a@mail.example.com)",
                     .kind = OptionKind::Flag}},
        .caption = "排除名单(&S)",
        .hint = "去掉退订、退信等名单中的地址（名单中的“@域名”去掉整个域名）",
        .countCaptions = {"总数：", "保留：", "排除："},
        .run =
            [](const CommandArgs& args) {
                // The lists stay held until the pass has ended, so that none can be one of its outputs.
                OpenFileHold held;
                const SuppressOptions options{KeyKindOf(args.Text(0)), args.Flag(1)};
                const SuppressionList list = LoadSuppressionLists(args.files.at(1), held, options);
                return PassResult(Suppress({args.File(0), args.File(2), args.File(3)}, list));
            },
    };
}

Command DedupCommand() {
    return {
        .name = "dedup",
        .summary =
            "Duplicates: the first occurrence of each address goes to KEPT, in input order, every later one\n"
            "(and every blank line) to DUPLICATES, as read. Addresses compare without blanks at either end\n"
            "and without regard to case. Lists bigger than --memory spill to temporary files beside KEPT\n"
            "(about the input's size; a killed run's files are removed by the next one). On two threads or\n"
            "more, one reads the lines while another compares them (dedup uses two at most).\n"
            "Prints: total kept removed.",
        .example = "quillmere dedup list.txt unique.txt repeated.txt --memory 2G",
        .files = {{"INPUT", kInputHelp, DialogRole::Input},
                  {"KEPT", "where the first occurrences go", DialogRole::Kept},
                  {"DUPLICATES", "where the later occurrences go", DialogRole::Duplicates}},
        .options = {{.name = "--memory",
                     .help = "how much memory the addresses seen may take (default 1G; such as 64M; at least 1M); "
                             "the run takes at most this, about 8M more and room for its longest line",
                     .kind = OptionKind::Text,
                     .defaultValue = "1G",
                     .valueName = "SIZE",
                     .check =
                         [](const std::string& value) {
                             try {
                                 ParseMemorySize(value);
                                 return std::string();
                             } catch (const Error& error) {
                                 return std::string(error.what());
                             }
                         }},
                    KeyOption("按邮箱账户去重（如 Zhang.San+news@gmail.com 与 zhangsan@gmail.com）(&M)")},
        .threaded = true,
        .caption = "去除重复(&D)",
        .hint = "每个地址只留第一次出现的一行，重复的行另存",
        .countCaptions = {"总数：", "保留：", "重复："},
        .optionsText =
            "每个地址只留第一次出现的一行，重复的行另存。\n"
            "按邮箱账户去重：同一邮箱的不同写法（如 Gmail 地址中的点和“+”后缀）算作重复，留第一次出现的写法。",
        .run =
            [](const CommandArgs& args) {
                DedupOptions options;
                options.memoryBudget = ParseMemorySize(args.Text(0));
                options.key = KeyKindOf(args.Text(1));
                options.threads = args.threads;
                return PassResult(Dedup(PassFilesOf(args), options));
            },
    };
}

// Has one output and two counts instead of the usual two and three, so the third caption is left
// empty.
Command ExtractCommand() {
    return {
        .name = "extract",
        .summary =
            "Extraction: every e-mail address in any text (web pages, CSV exports, mail headers, \"Name\n"
            "<address>\" lines), each distinct address once, as first spelled, in order of first\n"
            "appearance, one a line. Prints: found distinct.",
        .example = "quillmere extract page.html list.txt",
        .files = {{"INPUT", "the text to search", DialogRole::AnyText},
                  {"OUTPUT", "where the addresses go", DialogRole::Extracted}},
        .caption = "提取邮箱(&E)",
        .hint = "从网页、CSV、邮件等任何文本中找出邮箱地址，每个只写一次",
        .countCaptions = {"找到：", "写入：", ""},
        .run =
            [](const CommandArgs& args) {
                // Slot 1 is the output file here, not a match file with a reject file after it, so
                // PassFilesOf, which reads a third slot, cannot be used.
                const ExtractCounts counts = Extract(args.File(0), args.File(1));
                CommandResult result;
                result.counts = {counts.found, counts.distinct};
                return result;
            },
    };
}

CommandResult StatsResult(const CommandArgs& args, const std::vector<std::string>& commonDomains,
                          DomainCounts domainCounts) {
    auto counts = std::make_shared<const DomainCounts>(std::move(domainCounts));
    CommandResult result;
    result.counts = {counts->total, static_cast<std::int64_t>(counts->domains.size()), counts->withoutAddress};
    result.endedAtCtrlZ = counts->endedAtCtrlZ;
    result.report = args.Flag(1) ? StatsCsv(*counts, commonDomains) : StatsTable(*counts, commonDomains, args.Count(0));
    result.domains = std::move(counts);
    return result;
}

Command StatsCommand() {
    return {
        .name = "stats",
        .summary =
            "Domain statistics: the lines of each domain (what follows the last \"@\", without regard to\n"
            "case), most frequent first, with their share, whether the domain is a common one and its\n"
            "kind (common, free provider, disposable: a throwaway domain, other); then the totals.",
        .example = "quillmere stats list.txt --top 10",
        .files = {{"INPUT", "the address list to read", DialogRole::Input}},
        .options = {{"--top", "how many domains the table shows (default 20, 0 for all)", OptionKind::Count, "20"},
                    {"--csv", "print \"domain,lines,kind\" rows of every domain instead, for other programs",
                     OptionKind::Flag}},
        .lists = ListNeed::Domains,
        .caption = "域名统计(&T)",
        .hint = "统计每个域名的行数，以图表和表格显示",
        .countCaptions = {"总数：", "域名：", "无址："},
        .run =
            [](const CommandArgs& args) {
                // The list is read first, so that a list that cannot be read fails before the input is.
                const std::vector<std::string> commonDomains = args.domains();
                return StatsResult(args, commonDomains, CountDomains(args.File(0)));
            },
    };
}

// The table options, after a line command's own (see `kColumnOption`).
std::vector<CommandOption> TableOptions() {
    return {
        {.name = kColumnOption,
         .help = "read INPUT as a table (CSV or TSV) and work on this column: its header cell (any letter case) "
                 "or its number from 1; rows are written whole, the header row first. A file named *.csv or *.tsv "
                 "is a table without it (the column whose header names an address, such as email or 邮箱, else the "
                 "one whose cells hold an \"@\"); any other file is a plain list unless a table option is given",
         .kind = OptionKind::Text,
         .valueName = "NAME|N"},
        {.name = kDelimiterOption,
         .help = "the table's delimiter: comma, semicolon, tab or pipe (default: found from its first rows)",
         .kind = OptionKind::Text,
         .valueName = "DELIM",
         .check =
             [](const std::string& value) {
                 try {
                     DelimiterOf(value);
                     return std::string();
                 } catch (const Error& error) {
                     return std::string(error.what());
                 }
             }},
        {.name = kNoHeaderOption, .help = "the table's first row is data, not a header", .kind = OptionKind::Flag},
    };
}

TableChoice ChoiceAt(const CommandArgs& args, std::size_t first) {
    TableChoice choice;
    if (first + 2 < args.options.size()) {
        choice.column = args.Text(first);
        choice.delimiter = args.Text(first + 1);
        choice.noHeader = args.Flag(first + 2);
    }
    return choice;
}

using TableRunner = std::function<CommandResult(const CommandArgs&, const TableChoice&)>;

// `command` with the table options: a run on a table goes to `table`, any other to its own run.
Command WithTables(Command command, TableRunner table) {
    const std::size_t first = command.options.size();
    for (const CommandOption& option : TableOptions()) {
        command.options.push_back(option);
    }
    command.run = [plain = std::move(command.run), table = std::move(table), first](const CommandArgs& args) {
        const TableChoice choice = ChoiceAt(args, first);
        return ReadsAsTable(args.File(0), choice) ? table(args, choice) : plain(args);
    };
    return command;
}

CommandResult TablePassResult(const TableRun<PassCounts>& run, const char* rest, const std::string& restFile) {
    CommandResult result = PassResult(run.counts);
    NoteTableRows(result, run.notes, rest, restFile);
    return result;
}

CommandResult RunTableFormat(const CommandArgs& args, const TableChoice& choice) {
    return TablePassResult(TableFormatScreen(PassFilesOf(args), choice, args.threads), "REJECT", args.File(2));
}

CommandResult RunTableCorrect(const CommandArgs& args, const TableChoice& choice) {
    args.ShowCount(1, std::nullopt);
    args.ShowCount(2, std::nullopt);
    return TablePassResult(
        TableAddressCorrection(PassFilesOf(args), choice, args.domains(), args.suffixes(), args.Text(0), args.threads),
        "REJECT", args.File(2));
}

CommandResult RunTableCommon(const CommandArgs& args, const TableChoice& choice) {
    const std::vector<std::string> domains = args.domains();
    args.ShowCount(1, std::nullopt);
    args.ShowCount(2, std::nullopt);
    return TablePassResult(TableCommonDomainScreen(PassFilesOf(args), choice, domains, args.threads), "REJECT",
                           args.File(2));
}

CommandResult RunTableSplit(const CommandArgs& args, const TableChoice& choice) {
    const TableRun<SplitCounts> run =
        TableDomainSplit({args.File(0), args.File(1), args.File(2)}, choice, args.domains());
    CommandResult result;
    result.counts = {run.counts.loaded, run.counts.moved, run.counts.left};
    NoteTableRows(result, run.notes, "REJECT", args.File(2));
    return result;
}

CommandResult RunTableDedup(const CommandArgs& args, const TableChoice& choice) {
    DedupOptions options;
    options.memoryBudget = ParseMemorySize(args.Text(0));
    options.key = KeyKindOf(args.Text(1));
    options.threads = args.threads;
    return TablePassResult(TableDedup(PassFilesOf(args), choice, options), "DUPLICATES", args.File(2));
}

CommandResult RunTableSuppress(const CommandArgs& args, const TableChoice& choice) {
    OpenFileHold held;
    const SuppressOptions options{KeyKindOf(args.Text(0)), args.Flag(1)};
    const SuppressionList list = LoadSuppressionLists(args.files.at(1), held, options);
    return TablePassResult(TableSuppress({args.File(0), args.File(2), args.File(3)}, choice, list, args.threads),
                           "KEPT", args.File(2));
}

CommandResult RunTableStats(const CommandArgs& args, const TableChoice& choice) {
    const std::vector<std::string> commonDomains = args.domains();
    const TableRun<DomainCounts> run = TableCountDomains(args.File(0), choice);
    CommandResult result = StatsResult(args, commonDomains, run.counts);
    NoteTableRows(result, run.notes, nullptr, {});
    return result;
}

}  // namespace

bool TakesTables(const Command& command) {
    return std::any_of(command.options.begin(), command.options.end(),
                       [](const CommandOption& option) { return std::string_view(option.name) == kColumnOption; });
}

TableChoice TableChoiceOf(const Command& command, const CommandArgs& args) {
    return TakesTables(command) ? ChoiceAt(args, command.Option(kColumnOption)) : TableChoice{};
}

const std::vector<Command>& Commands() {
    // The order of the command line's help and of the window's 更多工具 menu.
    static const std::vector<Command> commands{
        WithTables(FormatCommand(), RunTableFormat),
        WithTables(CorrectCommand(), RunTableCorrect),
        WithTables(CommonCommand(), RunTableCommon),
        WithTables(SplitCommand(), RunTableSplit),
        WithTables(DedupCommand(), RunTableDedup),
        WithTables(SuppressCommand(), RunTableSuppress),
        ExtractCommand(),
#ifdef QUILLMERE_HAS_CLEANING
        WithTables(CleanCommand(), RunTableClean),
#endif
        WithTables(StatsCommand(), RunTableStats),
    };
    return commands;
}

// Finds a command by its exact, case-sensitive name, or gives nullptr when there is none, which
// the caller must check. The pointer leads into the static table, so it must not be deleted and
// may be kept.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : Commands()) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace quillmere
