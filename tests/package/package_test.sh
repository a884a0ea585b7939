#!/usr/bin/env bash
# Builds the Debian package of a build folder, unpacks it into a throw-away root with
# `dpkg-deb -x` and checks it as an installed program: the files in their places, the
# dependencies computed, `quillmere --version` and one command run from there, the man page
# formatting cleanly and the bash completion completing commands and options.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb="$scratch/out/quillmere_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$scratch/out")"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/quillmere usr/bin/mirevant; do
    [ -x "$root/$file" ] || fail "$file missing or not executable"
done
for file in usr/share/applications/mirevant.desktop usr/share/icons/hicolor/32x32/apps/mirevant.png \
            usr/share/man/man1/quillmere.1.gz usr/share/bash-completion/completions/quillmere; do
    [ -f "$root/$file" ] || fail "$file missing"
done
unexpected=$(cd "$root" && find . -type f | grep -v -e '^./usr/bin/' -e '^./usr/share/' || true)
[ -z "$unexpected" ] || fail "files outside /usr/bin and /usr/share: $unexpected"

# The desktop menu shows the Chinese name, and its entry starts the installed program by its icon.
desktop="$root/usr/share/applications/mirevant.desktop"
grep -qx 'Name\[zh_CN\]=『Quillmere』邮址整理' "$desktop" || fail "no Chinese name in the desktop entry"
grep -qx 'Exec=mirevant' "$desktop" || fail "desktop entry does not start mirevant"
grep -qx 'Icon=mirevant' "$desktop" || fail "desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi

# The programs run from the throw-away root.
[ "$("$root/usr/bin/quillmere" --version)" = "quillmere $version" ] || fail "quillmere --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/mirevant" --version)" = "mirevant $version" ] ||
    fail "mirevant --version"
printf 'Alice@Example.com\r\n-nope\r\nbob@qq.com\r\n' >"$scratch/in.txt"
counts=$("$root/usr/bin/quillmere" format "$scratch/in.txt" "$scratch/good.txt" "$scratch/bad.txt")
[ "$counts" = "3 2 1" ] || fail "format printed '$counts'"
[ "$(cat "$scratch/good.txt")" = $'alice@example.com\r\nbob@qq.com\r' ] || fail "format wrote $(od -c "$scratch/good.txt")"

# The man page formats without a warning and shows the version and every command.
page=$(MANWIDTH=100 man --warnings -l "$root/usr/share/man/man1/quillmere.1.gz" 2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || fail "man page warnings: $(cat "$scratch/man.err")"
for text in "quillmere $version" "quillmere format" "quillmere dedup" "--memory" "EXIT STATUS"; do
    [[ $page == *"$text"* ]] || fail "the man page lacks '$text'"
done

# The completion, as bash would call it on a Tab.
complete_line() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quillmere; echo "${COMPREPLY[*]}"' \
        _ "$root/usr/share/bash-completion/completions/quillmere" "$@"
}
[ "$(complete_line quillmere fo)" = "format" ] || fail "completing 'fo': $(complete_line quillmere fo)"
[ "$(complete_line quillmere s)" = "split suppress stats" ] || fail "completing 's': $(complete_line quillmere s)"
[ "$(complete_line quillmere dedup a b c --m)" = "--memory" ] || fail "completing dedup's '--m'"
[ "$(complete_line quillmere stats x --c)" = "--csv" ] || fail "completing stats' '--c'"
[ "$(complete_line quillmere --v)" = "--version" ] || fail "completing '--v'"
echo "package test: $(basename "$deb") installs and runs; Depends: $depends"
