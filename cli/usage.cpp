/*
 * Turns a refused command line into the message for standard error. The arguments are scanned
 * again, apart from the parser, to find the command word and the option names; these are then
 * checked against the command table and the options registered in the parser. An unknown name is
 * answered with the nearest known one by edit distance, and the parser's own message is kept when
 * no unknown name or absent command explains the refusal. The usage line of the command, or a
 * general one, closes the text.
 */
#include "cli/usage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>
#include <vector>

#include "processing/commands/command_table.h"

namespace quillmere {

// Counts single-letter insertions, deletions and replacements, keeping one row of the distance
// table instead of the whole. Two swapped letters cost two edits: "tpo" to "top" gives 2. Letter
// case counts as a difference.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Before pass i, row[j] is the distance from the first i - 1 letters of `a` to the first j of
    // `b`; at the start that is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old value must be saved before it is overwritten, since it is the diagonal of
            // the next column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

namespace {

// The nearest of `names` to `given`, within two edits; empty for none.
std::string Nearest(std::string_view given, const std::vector<std::string>& names) {
    std::string best;
    std::size_t bestDistance = 3;  // farther than two edits is no typo
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(given, name);
        // Strictly less, so the earlier name wins a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = name;
        }
    }
    return best;
}

std::string DidYouMean(std::string_view given, const std::vector<std::string>& names) {
    if (given.size() <= 2) {
        return {};  // one letter is one edit from every other: no guess
    }
    const std::string nearest = Nearest(given, names);
    return nearest.empty() ? std::string() : "; did you mean " + nearest + "?";
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const Command& command : Commands()) {
        names.emplace_back(command.name);
    }
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// "--top" of "--top=5"; every long and short name an option of `app` answers to.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

// The arguments split into the command (the first word that is no option nor the value of
// one) and the options given before and after it.
struct ArgumentShape {
    // Stays empty when no command word is found.
    std::string command;
    // Names with their dashes, in the order given, without any "=value".
    std::vector<std::string> options;
};

// In "--threads 4 split a b", 4 is skipped as the value of --threads and split becomes the
// command. Words after the command are passed over, and "--" ends the scan. A lone "-" counts as a
// word, not an option.
ArgumentShape ShapeOf(const CLI::App& app, int argc, const char* const* argv) {
    ArgumentShape shape;
    bool valueNext = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument.size() > 1 && argument[0] == '-') {
            const std::string name(argument.substr(0, argument.find('=')));
            shape.options.push_back(name);
            const CLI::Option* option = app.get_option_no_throw(name);
            // An option takes the next word only if it expects a value and has none attached by
            // "=". Once the command is found this no longer matters, so it is asked only before.
            valueNext = shape.command.empty() && option != nullptr && option->get_type_size() != 0 &&
                        argument.find('=') == std::string_view::npos;
        } else if (valueNext) {
            valueNext = false;
        } else if (shape.command.empty()) {
            shape.command = argument;
        }
    }
    return shape;
}

// "usage: quillmere suppress INPUT KEPT REMOVED --list FILE... [options]".
std::string UsageLine(const Command* command) {
    if (command == nullptr) {
        return "usage: quillmere COMMAND INPUT OUT1 OUT2 [options]   (quillmere --help for more)\n";
    }
    std::string line = "usage: quillmere " + std::string(command->name);
    for (const CommandFile& file : command->files) {
        line += file.IsOption() ? "" : " " + std::string(file.name);
    }
    // A second pass, so that files given by option follow all positional ones, whatever their
    // order in the table.
    for (const CommandFile& file : command->files) {
        line += file.IsOption() ? " " + std::string(file.name) + " FILE..." : "";
    }
    return line + " [options]   (quillmere " + command->name + " --help for more)\n";
}

}  // namespace

std::string UsageErrorText(const CLI::App& app, int argc, const char* const* argv, const std::string& parserMessage) {
    const ArgumentShape shape = ShapeOf(app, argc, argv);
    const Command* command = FindCommand(shape.command);
    std::string mistake = parserMessage;
    if (shape.command.empty() && argc < 2) {
        mistake = "no command given; the commands are: " + Joined(CommandNames());
    } else if (!shape.command.empty() && command == nullptr) {
        // An unknown command is reported ahead of any unknown option, because without the command
        // its valid options cannot be told.
        const std::string hint = DidYouMean(shape.command, CommandNames());
        mistake = "unknown command '" + shape.command + "'" +
                  (hint.empty() ? "; the commands are: " + Joined(CommandNames()) : hint);
    } else {
        // The program's own options count as known too, since they may also follow the command.
        std::vector<std::string> known = OptionNames(app);
        if (command != nullptr) {
            const std::vector<std::string> own = OptionNames(*app.get_subcommand(command->name));
            known.insert(known.end(), own.begin(), own.end());
        }
        for (const std::string& option : shape.options) {
            if (std::find(known.begin(), known.end(), option) == known.end()) {
                mistake = "unknown option '" + option + "'" +
                          (command != nullptr ? " for " + std::string(command->name) : std::string()) +
                          DidYouMean(option, known);
                // Only the first unknown option is named.
                break;
            }
        }
        // Reached with options that are all known but no command, as in "quillmere --quiet".
        if (command == nullptr && mistake == parserMessage) {
            mistake = "no command given; the commands are: " + Joined(CommandNames());
        }
    }
    return "quillmere: " + mistake + "\n" + UsageLine(command);
}

}  // namespace quillmere
