// The table of commands that both front ends are made from: each command once, with its files,
// options, help texts, the captions the window shows for it and the function that runs it. The
// command line makes its subcommands, help and man page from it; the window its menu entries,
// file dialogs and count captions. Texts for people are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/files/line_file.h"
#include "processing/files/table_file.h"
#include "processing/settings/suffix_texts.h"

namespace quillmere {

struct DomainCounts;

// The file dialogs of the window, one per role: every command that asks for a file of the same
// role asks through the same dialog, which offers the name last chosen in it.
enum class DialogRole {
    Input,             // 打开文件: the address list every line command reads
    Match,             // 符合条件数据另存为
    Reject,            // 不符合条件数据另存为
    Kept,              // 保留数据另存为
    Duplicates,        // 重复数据另存为
    SuppressionLists,  // 打开排除名单（可多选）
    Removed,           // 排除数据另存为
    AnyText,           // 打开要提取邮箱的文件: a web page, an export, saved mail
    Extracted,         // 提取结果另存为
    Clean,             // 清理结果另存为
    Rejected,          // 无法清理数据另存为
    SplitPattern,      // 分域文件名样式: the name the split's file names are made from, itself not written
    Roles,             // 角色邮箱另存为: the role addresses clean takes out of the clean file
    Disposable,        // 一次性邮箱另存为: the addresses of throwaway domains it takes out
};

// Pattern: a name that is asked as a save dialog asks, but that nothing is written to.
enum class DialogKind { Open, OpenMany, Save, Pattern };

struct DialogSpec {
    DialogRole role;
    DialogKind kind;
    const char* caption;
    // The dialog's filter as "caption|patterns|caption|patterns", and the extension a name
    // without one gets; null for the window's defaults (text files, ".txt").
    const char* filter = nullptr;
    const char* defaultExt = nullptr;
    // The name under which the window remembers the dialog's folder (ASCII), and the part a
    // save dialog adds to the input's name to offer a name of its own ("符合": 名单_符合.txt;
    // empty: the input's name itself).
    const char* key = "";
    const char* namePart = "";
};

// Every dialog role, in the order of DialogRole.
const std::vector<DialogSpec>& DialogSpecs();
const DialogSpec& DialogOf(DialogRole role);

// A file a command reads or writes. On the command line it is a positional argument, or, when
// its name starts with "--", an option that may be given several times; in the window it is
// asked for through its role's dialog, in the order of the command's files.
struct CommandFile {
    const char* name;  // "INPUT", "MATCH", "--list"
    const char* help;
    DialogRole dialog;
    bool IsOption() const { return name[0] == '-'; }
};

enum class OptionKind {
    Flag,   // present or not
    Text,   // one value
    Count,  // a whole number, 0 or more
};

// How the window sets an option that the command line takes from its user.
struct WindowOption {
    // A check box in the box the window shows before the command's dialogs: its caption, and
    // whether a ticked box means the flag is off (a flag that turns a repair off, offered as
    // the repair). Null for none.
    const char* checkBox = nullptr;
    bool checkedMeansOff = false;
    // For a Text option: the value a ticked box gives it (an unticked one its default).
    const char* checkedValue = nullptr;
    // Whether the box is ticked the first time it is offered (later: as last answered).
    bool firstTicked = true;
    // The value the window gives from the chosen files (an audit file beside an output); null
    // for the command line's default.
    std::string (*fromFiles)(const std::vector<std::vector<std::string>>& files) = nullptr;
    // For an option that names a file: the save dialog a ticked check box asks for it through;
    // an unticked box leaves the option out.
    std::optional<DialogRole> saveAs = std::nullopt;
};

struct CommandOption {
    const char* name;  // "--audit"
    const char* help;
    OptionKind kind;
    const char* defaultValue = nullptr;  // as given on the command line; null for none
    WindowOption window = {};
    // What the help calls its value: "FILE", "SIZE"; null for "TEXT" ("N" for a count).
    const char* valueName = nullptr;
    // Whether a value will do, before anything runs: the reason it will not ("'12Q' is no
    // memory size ..."), or empty. Null when any value will do.
    std::string (*check)(const std::string& value) = nullptr;
};

// The lists a command reads besides its files, as the window shows them or the command line's
// options and the settings files give them.
enum class ListNeed { None, Domains, DomainsAndSuffixes };

// What a run is given: the chosen files (each a list, one name unless the file is an option
// that may repeat), the options' values, the lists and the number of threads.
struct CommandArgs {
    std::vector<std::vector<std::string>> files;      // in the order of the command's files
    std::vector<std::optional<std::string>> options;  // in the order of its options; "1" for a flag given
    // The lists, read only when the command needs them; each may throw the error of its file.
    std::function<std::vector<std::string>()> domains;
    std::function<SuffixTexts()> suffixes;
    unsigned threads = 0;  // 0: every core
    // Counts a window shows while the run goes on: the count of index `count` (of the
    // command's captions) becomes `value`, or empty for none. Called from the run's thread.
    std::function<void(std::size_t count, std::optional<std::int64_t> value)> showCount;

    const std::string& File(std::size_t index) const { return files.at(index).front(); }
    bool Flag(std::size_t index) const { return options.at(index).has_value(); }
    const std::string& Text(std::size_t index) const;
    std::uint64_t Count(std::size_t index) const;
    // Tells the window of a count while the run goes on; nothing when none listens.
    void ShowCount(std::size_t count, std::optional<std::int64_t> value) const;
};

// What a run gives back.
struct CommandResult {
    std::vector<std::int64_t> counts = {};  // printed on one line; shown under the command's captions
    std::optional<CtrlZStop> endedAtCtrlZ = {};
    // How many lone CRs the first commands' rule dropped from the lines (`LineRule::DosText`):
    // a file with old Mac line ends reads as fewer, longer lines, so the front ends warn.
    std::int64_t loneCrsDropped = 0;
    // What the command line prints instead of the counts, when not empty.
    std::string report = {};
    // A line the window shows in its status bar until the next command ends; empty for none.
    std::string note = {};
    // The domains counted, for the window's statistics dialog.
    std::shared_ptr<const DomainCounts> domains = {};
    // What the front ends warn of besides (a table's rows without an address), one sentence each.
    std::vector<std::string> warnings = {};
    // The same of a table in numbers, for the window's own sentences: its rows without the
    // address column and those that begin a quoted field which never ends, and the file they
    // were written to as read (empty where they were only counted).
    std::int64_t rowsWithoutColumn = 0;
    std::int64_t rowsUnended = 0;
    std::string tableRestFile = {};
};

struct Command {
    // The command line.
    const char* name;     // the subcommand; also the key the window remembers a choice by
    const char* summary;  // its help: what it does, what it prints
    const char* example;
    std::vector<CommandFile> files = {};
    std::vector<CommandOption> options = {};
    ListNeed lists = ListNeed::None;
    bool threaded = false;  // whether --threads makes a difference

    // The window: the caption of its button or menu entry (with its access key), the tip
    // shown over it, the captions of its counts (as many as it gives; a window shows three),
    // and the text of the box that asks for its check-box options (null when it has none).
    const char* caption;
    const char* hint;
    std::vector<const char*> countCaptions = {};
    const char* optionsText = nullptr;
    // Whether the window offers it in the 更多工具 menu; the others have buttons of their own.
    bool inToolsMenu = true;

    // Runs it. Throws the core's errors.
    std::function<CommandResult(const CommandArgs&)> run = {};

    // The index of the option `name`; throws std::out_of_range for an unknown name.
    std::size_t Option(std::string_view optionName) const;
};

// The options every line command takes for a table, the last three of its options: the address
// column (a header cell or a number from 1), the delimiter, and whether the first row is data. A
// front end that asks the user (the window's column dialog, after `PeekTable`) hands the answer
// to a run as these options' values: "--column" "3", "--delimiter" "tab", "--no-header" "1". With
// any of them given, or for an input named *.csv or *.tsv, the run reads its input as a table.
inline constexpr const char* kColumnOption = "--column";
inline constexpr const char* kDelimiterOption = "--delimiter";
inline constexpr const char* kNoHeaderOption = "--no-header";
// Whether `command` takes the table options.
bool TakesTables(const Command& command);
// What a run's table options say (nothing for a command without them).
TableChoice TableChoiceOf(const Command& command, const CommandArgs& args);

// Every command, in the order of the command line's help and the window's menu; the commands this build
// lacks (the cleaning pass without its libraries) are not in it.
const std::vector<Command>& Commands();
// The command of that name; null for none.
const Command* FindCommand(std::string_view name);

}  // namespace quillmere
