#!/usr/bin/env bash
# The game as a web page: the program built with Emscripten against the libraries of
# build_deps.sh, its data packed for the browser, laid out in one folder that the game
# server serves at /play/.
#
#   packaging/web/build_page.sh SOURCE_DIR GENERATED_DIR DEPS_CACHE BUILD_DIR OUT_DIR
#
# GENERATED_DIR is a desktop build's generated/ (the media are made once, natively).
# OUT_DIR gets index.html, page.css, icon.png, quellor.js, quellor.wasm and the data packages:
# core-data.js/.data (loaded before the game starts), then more-data.js/.data (flags and
# backgrounds) and music-data.js/.data, fetched once it runs.
set -euo pipefail

SRC="$1" GENERATED="$2" CACHE="$3" BUILD="$4" OUT="$5"
JOBS="${JOBS:-6}"
log() { printf 'web: %s\n' "$*" >&2; }
web="$SRC/packaging/web"

PREFIX="$(JOBS="$JOBS" "$web/build_deps.sh" "$CACHE")"
export EM_CONFIG="$CACHE/emscripten.config" EMCC_CORES="$JOBS"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

mkdir -p "$BUILD"
log "building the program (C++ exceptions on: the game's parsers report with them)"
PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH="" \
  emcmake cmake -S "$SRC" -B "$BUILD/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLOR_TESTS=OFF \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DOPENSSL_ROOT_DIR="$PREFIX" \
    -DZLIB_ROOT="$PREFIX" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCMAKE_CXX_FLAGS=-fexceptions -DCMAKE_EXE_LINKER_FLAGS=-fexceptions >"$BUILD/configure.log" 2>&1 \
  || { tail -n 30 "$BUILD/configure.log" >&2; exit 1; }
cmake --build "$BUILD/cmake" -j "$JOBS" --target quellor >"$BUILD/build.log" 2>&1 \
  || { grep -E -A3 'error|FAILED' "$BUILD/build.log" | head -n 40 >&2; log "whole output: $BUILD/build.log"; exit 1; }

log "packing the data"
stage="$BUILD/stage"
rm -rf "$stage"
mkdir -p "$stage/core/assets" "$stage/core/generated" "$stage/more/generated/resources" "$stage/music/generated/resources"
cp -r "$SRC/assets/resources" "$SRC/assets/scenes" "$SRC/assets/shipped" "$stage/core/assets/"
cp -r "$GENERATED/resources" "$GENERATED/shipped" "$stage/core/generated/"
# What the first frames do not need comes after them: the players' flags and the boards'
# backgrounds, then the music.
mv "$stage/core/generated/resources/flags" "$stage/more/generated/resources/"
mv "$stage/core/generated/shipped" "$stage/more/generated/"
mv "$stage/core/generated/resources/Bgm" "$stage/music/generated/resources/"
fonts="$CACHE/fonts-$(sha1sum "$web/make_fonts.py" "$SRC"/assets/resources/text/*/* | sha1sum | cut -c1-12)"
if [ ! -d "$fonts" ]; then
  /usr/bin/python3 "$web/make_fonts.py" "$SRC/assets" "$fonts.tmp" >&2
  mv "$fonts.tmp" "$fonts"
fi
cp -r "$fonts" "$stage/core/fonts"

rm -rf "$OUT.tmp"
mkdir -p "$OUT.tmp"
packager="$(dirname "$(readlink -f "$(command -v emcc)")")/tools/file_packager"
[ -x "$packager" ] || packager=/usr/share/emscripten/tools/file_packager
for package in core more music; do
  (cd "$stage" && "$packager" "$OUT.tmp/$package.data" --preload "$package@/quellor" \
     --js-output="$OUT.tmp/$package-data.js" --no-node >/dev/null)
done
cp "$BUILD/cmake/app/quellor.js" "$BUILD/cmake/app/quellor.wasm" "$web/index.html" "$web/page.css" "$OUT.tmp/"
# The page's icon: the tile at the left end of the logo (8:3, the tile a square of 8/15 of
# its height in the middle), as the desktop game's window icon.
logo="$GENERATED/resources/Ui/Logo.png"
read -r logo_w logo_h < <(od -An -tu1 -j16 -N8 "$logo" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
side=$((logo_h * 8 / 15))
cp "$logo" "$BUILD/logo.png"
cat >"$BUILD/icon.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="64"
     viewBox="0 $(((logo_h - side) / 2)) $side $side"><image width="$logo_w" height="$logo_h" xlink:href="logo.png"/></svg>
SVG
rsvg-convert "$BUILD/icon.svg" --output "$OUT.tmp/icon.png"
rm -rf "$OUT"
mv "$OUT.tmp" "$OUT"
du -b "$OUT"/* | sort -k2 >&2
log "the page: $OUT/index.html"
