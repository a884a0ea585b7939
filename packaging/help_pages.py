#!/usr/bin/env python3
"""Writes the man page quillmere(1) and the bash completion of quillmere from the program's own
help (`quillmere --help` and `quillmere COMMAND --help`), so that neither can drift from what
the program accepts.

Usage: help_pages.py QUILLMERE VERSION MAN_PAGE.gz COMPLETION
"""

import gzip
import re
import subprocess
import sys

# An entry of a help section: two blanks, a name (with its value's type, if any), then its text.
ENTRY = re.compile(r"^  (\S+(?: [A-Z]+)*(?: \.\.\.)?(?: REQUIRED)?)(?:\s{2,}(.*))?$")


def run_help(program, *args):
    result = subprocess.run([program, *args, "--help"], capture_output=True, text=True, check=True)
    return result.stdout


class Help:
    """One help text: the lines before the first section, the usage line and its sections."""

    def __init__(self, text):
        self.intro = []
        self.usage = ""
        self.sections = {}  # name -> [(name, [text lines])]
        section = None
        for line in text.splitlines():
            if line.startswith("Usage: "):
                self.usage = line[len("Usage: "):]
            elif re.match(r"^[A-Z][A-Za-z]*:$", line):
                section = line[:-1]
                self.sections[section] = []
            elif section is None:
                if line.strip():
                    self.intro.append(line.strip())
            elif line.strip():
                match = ENTRY.match(line)
                if match and not line.startswith("   "):
                    self.sections[section].append((match.group(1), [match.group(2) or ""]))
                elif self.sections[section]:
                    self.sections[section][-1][1].append(line.strip())

    def entries(self, section):
        return self.sections.get(section, [])


def roff(text):
    """`text` safe for roff: backslashes and minus signs escaped, no line starting with a control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def option_names(entry):
    """'-q,--quiet' -> ['-q', '--quiet']; 'INPUT TEXT REQUIRED' -> []."""
    first = entry.split(" ")[0]
    return [name for name in first.split(",") if name.startswith("-")]


def takes_value(entry):
    return len(entry.split(" ")) > 1


def man_page(program_help, commands, version):
    lines = [
        '.TH QUILLMERE 1 "" "quillmere %s" "User Commands"' % version,
        ".SH NAME",
        "quillmere \\- " + roff(program_help.intro[0].split(": ", 1)[-1].rstrip(".")),
        ".SH SYNOPSIS",
        ".B quillmere",
        "[\\fIOPTIONS\\fR] \\fICOMMAND\\fR ...",
        ".SH DESCRIPTION",
    ]
    lines += [roff(line) for line in program_help.intro]
    lines.append(".SH OPTIONS")
    for entry, text in program_help.entries("Options"):
        lines += [".TP", ".B " + roff(entry), roff(" ".join(text).strip())]
    lines.append(".SH COMMANDS")
    for name, command_help in commands:
        lines += [".SS " + roff(name), ".B " + roff(command_help.usage), ".PP"]
        # The example the help ends with gets a paragraph of its own.
        text = " ".join(command_help.intro)
        description, _, example = text.partition("Example: ")
        lines.append(roff(description.strip()))
        if example:
            lines += [".PP", "Example:", ".B " + roff(example.strip())]
        for section in ("Positionals", "Options"):
            for entry, text in command_help.entries(section):
                lines += [".TP", ".B " + roff(entry), roff(" ".join(text).strip())]
    lines += [
        ".SH EXIT STATUS",
        "0 on success, 1 when the command fails (the message goes to standard error), 2 on a usage error;",
        "a command stopped by a signal ends as that signal ends a program, after removing its temporary files.",
        ".SH SEE ALSO",
        "mirevant, the window program of the same commands.",
    ]
    return "\n".join(lines) + "\n"


def completion(program_help, commands):
    global_options = [n for entry, _ in program_help.entries("Options") for n in option_names(entry)]
    cases = []
    # The options whose value is a file ("--domains FILE", "--list FILE ...") complete file names.
    file_valued = sorted({n for _, command_help in commands for entry, _ in command_help.entries("Options")
                          if entry.split(" ")[1:2] == ["FILE"] for n in option_names(entry)})
    for name, command_help in commands:
        options = [n for entry, _ in command_help.entries("Options") for n in option_names(entry)]
        valued = [n for entry, _ in command_help.entries("Options") if takes_value(entry) for n in option_names(entry)]
        options = list(dict.fromkeys(options + global_options))
        cases.append('        %s) options="%s"; valued="%s" ;;' % (name, " ".join(options), " ".join(valued)))
    return """# bash completion for quillmere, written from its own help; do not edit.
_quillmere() {
    local cur prev command="" word options valued
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in -*) ;; *) command=$word; break ;; esac
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "%s" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "%s" -- "$cur"))
        fi
        return
    fi
    case $command in
%s
        *) return ;;
    esac
    case " $valued " in
        *" $prev "*)
            case $prev in
                %s) COMPREPLY=($(compgen -f -- "$cur")) ;;
            esac
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -o bashdefault -F _quillmere quillmere
""" % (" ".join(global_options), " ".join(name for name, _ in commands), "\n".join(cases), "|".join(file_valued))


def main():
    program, version, man_path, completion_path = sys.argv[1:5]
    program_help = Help(run_help(program))
    names = [entry.split(" ")[0] for entry, _ in program_help.entries("Subcommands")]
    if not names:
        sys.exit("help_pages: no commands in the help of " + program)
    commands = [(name, Help(run_help(program, name))) for name in names]
    with open(man_path, "wb") as out:
        # No name or time in the gzip header, so that the same help gives the same bytes.
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0, compresslevel=9) as packed:
            packed.write(man_page(program_help, commands, version).encode("utf-8"))
    with open(completion_path, "w", encoding="utf-8") as out:
        out.write(completion(program_help, commands))


if __name__ == "__main__":
    main()
