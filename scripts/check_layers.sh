#!/usr/bin/env bash
# Checks the direction of the includes, which the compiler alone does not:
# - the core's layers, lowest first: platform, text, files, settings, commands. A file of one
#   layer includes only from its own layer or those below it, never from cli/ or shell/;
# - cli/ includes nothing from shell/, and shell/ nothing from cli/;
# - shell/ includes no POSIX header outside its files for POSIX alone (*_posix.cpp, built only
#   there), so that the window builds on Windows as it is.
# Prints each include that breaks a rule, with its file and line, and fails; seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(platform text files settings commands)
rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

faults=0
fault() {
    echo "$1" >&2
    faults=$((faults + 1))
}

# Every core file sits in a layer's folder.
while IFS= read -r file; do
    fault "$file: a core source outside the layers' folders (${layers[*]})"
done < <(git ls-files 'processing/*.h' 'processing/*.cpp' | grep -E '^processing/[^/]+$' || true)

for layer in "${layers[@]}"; do
    own=$(rank "$layer")
    while IFS=: read -r file line text; do
        included=$(sed -E 's/.*#include *"([^"]+)".*/\1/' <<<"$text")
        case "$included" in
            processing/version.h) ;;  # generated at the top, below every layer
            processing/*/*)
                target=$(cut -d/ -f2 <<<"$included")
                if [ "$(rank "$target")" -lt 0 ]; then
                    fault "$file:$line: includes $included, from no known layer"
                elif [ "$(rank "$target")" -gt "$own" ]; then
                    fault "$file:$line: the $layer layer includes $included, from the layer $target above it"
                fi
                ;;
            cli/* | shell/* | tests/*) fault "$file:$line: the core includes $included" ;;
        esac
    done < <(git grep -n -E '^\s*#\s*include\s*"' -- "processing/$layer/" || true)
done

while IFS=: read -r file line text; do
    fault "$file:$line: cli/ includes from shell/: $text"
done < <(git grep -n -E '^\s*#\s*include\s*"shell/' -- cli/ || true)
while IFS=: read -r file line text; do
    fault "$file:$line: shell/ includes from cli/: $text"
done < <(git grep -n -E '^\s*#\s*include\s*"cli/' -- shell/ || true)

# The POSIX headers that Windows lacks; the C++ standard's own (<csignal>, <cstdio>) are fine.
posix='unistd\.h|fcntl\.h|sys/[a-z_]+\.h|pthread\.h|dirent\.h|signal\.h|poll\.h|termios\.h|pwd\.h|grp\.h|dlfcn\.h|spawn\.h|libgen\.h|strings\.h|netdb\.h|arpa/[a-z_]+\.h|netinet/[a-z_]+\.h'
while IFS=: read -r file line text; do
    fault "$file:$line: shell/ includes a POSIX header, which the Windows build lacks: $text"
done < <(git grep -n -E "^\s*#\s*include\s*<($posix)>" -- shell/ ':!shell/*_posix.cpp' || true)

if [ "$faults" -ne 0 ]; then
    echo "check_layers: $faults include(s) against the layering above" >&2
    exit 1
fi
echo "check_layers: every include goes down or sideways; shell/ has no POSIX header"
