# What the benchmark scripts share; sourced by each after it sets `here` (this folder), `root`
# (the repository) and `script` (its own name, for messages).

# Stops with a clear message when a tool the script needs is missing.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$script: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
    done
}

# Builds the release command line unless $1 is 0, and sets `quillmere` to it.
build_quillmere() {
    if [ "$1" != 0 ]; then
        echo "== building the release command line"
        (cd "$root" && cmake --preset release -DQUILLMERE_BUILD_SHELL=OFF >/dev/null &&
            cmake --build --preset release --target quillmere >/dev/null)
    fi
    quillmere="$root/build/release/cli/quillmere"
    [ -x "$quillmere" ] || { echo "$script: $quillmere is missing; run without --no-build" >&2; exit 1; }
}

# Prints the name of a generated list of $1 addresses in bench/data, generating it once.
generated_list() {
    local list="$here/data/addresses-$1.txt"
    if [ ! -s "$list" ]; then
        mkdir -p "$here/data"
        echo "== generating $1 addresses into $list (once)" >&2
        python3 "$here/generate_addresses.py" --lines "$1" "$list.part"
        mv "$list.part" "$list"
    fi
    echo "$list"
}
