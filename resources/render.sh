#!/usr/bin/env bash
# Renders the pictures in pictures/*.mvg (ImageMagick's vector format) to the PNG files that
# the program compiles in. Run it after changing a picture and commit both.
set -euo pipefail
cd "$(dirname "$0")"
render() {  # name width height
    convert -background none -density 96 -size "$2x$3" "mvg:pictures/$1.mvg" "PNG32:$1.png"
}
for name in mirevant format correct common split about tools; do
    render "$name" 32 32
done
render logo 66 46
render credit 188 18
# The program's icon on Windows (Explorer, the task bar), compiled into mirevant.exe by
# mirevant.rc: the picture at 32 pixels and made smaller at 16.
convert mirevant.png \( mirevant.png -resize 16x16 \) mirevant.ico
