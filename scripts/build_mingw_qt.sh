#!/usr/bin/env bash
# Cross-builds the Qt that the Windows window links (qtbase and qtcharts, from Debian's source
# packages of the host's own Qt version) and the libraries of the cleaning pass (libunistring,
# libidn2, libpsl), with MinGW-w64, into a cache folder outside the checkout. The host's Qt
# supplies the build tools (moc, rcc, uic) through QT_HOST_PATH.
#
# Prints the folder it installed into. Each part leaves a stamp there when it is done, so that a
# run after an interrupted one starts at the first part not done, and a run after a complete one
# costs a second. QUILLMERE_MINGW_QT overrides the folder; QUILLMERE_MINGW_QT_JOBS the number of
# compile jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+~-].*//')
charts_version=$(dpkg-query -W -f='${Version}' qt6-charts-dev | sed 's/[+~-].*//')
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quillmere"
prefix="${QUILLMERE_MINGW_QT:-$cache/mingw-qt-$qt_version}"
jobs="${QUILLMERE_MINGW_QT_JOBS:-$(nproc)}"
stamps="$prefix/.built"
parts=(qtbase qtcharts libunistring libidn2 libpsl translations)
[ $# -eq 0 ] || parts=("$@")  # some parts only, as when one is being worked on

all_done() {
    local part
    for part in "${parts[@]}"; do
        [ -e "$stamps/$part" ] || return 1
    done
}
if all_done; then
    echo "$prefix"
    exit 0
fi

log() { echo "build_mingw_qt: $*" >&2; }
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# The same archive as the system's own packages, for sources: a deb-src twin of each deb entry.
ensure_source_archive() {
    if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        return
    fi
    local list=/etc/apt/sources.list.d/quillmere-sources.sources
    log "adding the source archive of the system's packages ($list)"
    {
        local f
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -e "$f" ] && [ "$f" != "$list" ] || continue
            grep -q '^Types:.*\bdeb\b' "$f" || continue
            sed 's/^Types:.*/Types: deb-src/' "$f"
            echo
        done
    } | "${as_root[@]}" tee "$list.new" >/dev/null
    if [ -e /etc/apt/sources.list ]; then
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list | "${as_root[@]}" tee "${list%.sources}.list" >/dev/null
    fi
    "${as_root[@]}" mv "$list.new" "$list"
    "${as_root[@]}" apt-get update -qq
}

src="$cache/mingw-src"
build="$cache/mingw-build"
mkdir -p "$src" "$build" "$stamps"

# Unpacks the source package $1 at version $2 (the one the host's binary packages came from)
# and prints the folder it unpacked to.
fetch() {
    local package=$1 version=$2 dir
    dir=$(find "$src/$package" -mindepth 1 -maxdepth 1 -type d -print -quit 2>/dev/null || true)
    if [ -z "$dir" ] || [ ! -e "$src/$package/.unpacked-$version" ]; then
        ensure_source_archive
        log "fetching the sources of $package $version"
        rm -rf "${src:?}/$package" && mkdir -p "$src/$package"
        (cd "$src/$package" && apt-get source -qq "$package=$version" >/dev/null)
        dir=$(find "$src/$package" -mindepth 1 -maxdepth 1 -type d -print -quit)
        touch "$src/$package/.unpacked-$version"
    fi
    echo "$dir"
}
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

toolchain="$build/toolchain.cmake"
cat >"$toolchain.$$" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
mv "$toolchain.$$" "$toolchain"

host=x86_64-w64-mingw32
autotools_env=(CC="$host-gcc-posix" CXX="$host-g++-posix" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
    PKG_CONFIG_PATH= CFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib")

# Debian's patches leave Makefile.am newer than the Makefile.in made from it; what they change
# there (multiarch folders) means nothing here, so the released Makefile.in is used as it is.
no_autotools=(ACLOCAL=true AUTOCONF=true AUTOMAKE=true AUTOHEADER=true MAKEINFO=true)

build_autotools() {
    local part=$1 package=$2 dir
    shift 2
    dir=$(fetch "$package" "$(source_version "$package")")
    log "building $part"
    rm -rf "$build/$part" && mkdir -p "$build/$part"
    (cd "$build/$part" &&
        env "${autotools_env[@]}" "$dir/configure" --host=$host --prefix="$prefix" --disable-static --enable-shared \
            --disable-dependency-tracking "$@" >configure.log 2>&1 &&
        make -j"$jobs" "${no_autotools[@]}" >make.log 2>&1 && make install "${no_autotools[@]}" >install.log 2>&1) ||
        { log "$part failed; its logs are in $build/$part"; exit 1; }
}

part_libunistring() { build_autotools libunistring libunistring2; }
part_libidn2() {
    build_autotools libidn2 libidn2-0 --disable-doc --without-libiconv-prefix --disable-nls \
        --with-libunistring-prefix="$prefix"
}

part_libpsl() {
    local dir cross="$build/meson-cross.ini"
    dir=$(fetch libpsl "$(source_version libpsl5)")
    cat >"$cross" <<EOF
[binaries]
c = '$host-gcc-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkg-config = 'pkg-config'
exe_wrapper = 'wine'

[properties]
pkg_config_libdir = '$prefix/lib/pkgconfig'

[built-in options]
# localtime_r, which its psl tool calls, is MinGW-w64's only when asked for.
c_args = ['-I$prefix/include', '-D_POSIX_THREAD_SAFE_FUNCTIONS']
c_link_args = ['-L$prefix/lib']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
    log "building libpsl"
    rm -rf "$build/libpsl"
    # Windows has no system-wide Public Suffix List: the library's built-in one is made from
    # the Debian host's (the publicsuffix package), and the Windows build uses only that. Its
    # look-ups need no IDNA library (the built-in list holds each rule in UTF-8 and punycode),
    # so none is linked (libidn2's would need iconv, which MinGW-w64 lacks).
    (PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" meson setup "$build/libpsl" "$dir" --cross-file "$cross" \
        --prefix="$prefix" --libdir=lib --buildtype=release --default-library=shared \
        -Druntime=no -Dbuiltin=true \
        -Dpsl_file=/usr/share/publicsuffix/public_suffix_list.dat >"$build/libpsl.log" 2>&1 &&
        ninja -C "$build/libpsl" -j"$jobs" install >>"$build/libpsl.log" 2>&1) ||
        { log "libpsl failed; its log is $build/libpsl.log"; exit 1; }
}

# What the window does not use is left out (D-Bus, SQL, network, printing, concurrent, XML, the
# image formats beyond PNG, ...). Debian's tarball lacks the third-party wintab.h, hence no
# tablet events; the Windows platform plugin of this version does not compile without OpenGL,
# so OpenGL stays, loaded at run time (dynamic); DirectWrite 3 does not link with MinGW-w64's
# import libraries.
qtbase_options=(
    -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_ico=ON -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_opengl_dynamic=ON -DFEATURE_directwrite3=OFF
)

build_qt_module() {
    local part=$1 dir=$2
    shift 2
    log "building $part (configure, then $jobs jobs; log in $build/$part.log)"
    rm -rf "$build/$part"
    (cmake -S "$dir" -B "$build/$part" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@" &&
        cmake --build "$build/$part" -j"$jobs" && cmake --install "$build/$part") >"$build/$part.log" 2>&1 ||
        { log "$part failed; see the end of $build/$part.log"; tail -n 30 "$build/$part.log" >&2; exit 1; }
}
part_qtbase() { build_qt_module qtbase "$(fetch qt6-base "$(source_version qt6-base-dev)")" "${qtbase_options[@]}"; }
part_qtcharts() {
    build_qt_module qtcharts "$(fetch qt6-charts "$(source_version qt6-charts-dev)")" \
        -DCMAKE_PREFIX_PATH="$prefix" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
}

# Qt's own texts in Chinese (the file dialogs, the message boxes' buttons), from the host's
# qt6-translations-l10n of the same version: where this Qt looks, so that the tests under Wine
# see them as the window shows them.
part_translations() {
    local qm=/usr/share/qt6/translations/qtbase_zh_CN.qm
    [ -e "$qm" ] || { log "$qm is missing (qt6-translations-l10n)"; exit 1; }
    mkdir -p "$prefix/translations"
    cp "$qm" "$prefix/translations/"
}

[ "$charts_version" = "$qt_version" ] || { log "qtcharts $charts_version is not qtbase $qt_version"; exit 1; }
for part in "${parts[@]}"; do
    [ -e "$stamps/$part" ] && continue
    start=$SECONDS
    "part_$part"
    touch "$stamps/$part"
    rm -rf "${build:?}/$part"
    log "$part done in $((SECONDS - start)) s"
done
# The sources are needed no more once every part is in (several hundred megabytes).
if all_done; then
    rm -rf "$src" "$build"
fi
echo "$prefix"
