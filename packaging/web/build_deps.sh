#!/usr/bin/env bash
# The browser build's libraries, each built with Emscripten from its Debian source
# package (apt-get source, deb-src lines added by ./dev setup web). Everything lands in a
# cache folder that later runs reuse: sources by their Debian version, each library by
# its version and the recipe that built it, Emscripten's own system libraries in its
# cache there.
#
#   packaging/web/build_deps.sh CACHE_DIR      prints the prefix to build against
#
# JOBS (default 6) bounds the compilers run at once.
set -euo pipefail

CACHE="$(mkdir -p "$1" && cd "$1" && pwd)"
JOBS="${JOBS:-6}"
export EMCC_CORES="$JOBS"
# Emscripten's JavaScript passes need Debian's node modules (acorn), whichever node runs them.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
log() { printf 'web deps: %s\n' "$*" >&2; }

# Debian's Emscripten keeps a frozen, root-owned cache; ours is writable by whoever builds.
export EM_CONFIG="$CACHE/emscripten.config"
{
  sed -e 's/^FROZEN_CACHE.*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten
  echo
  echo "CACHE = '$CACHE/em-cache'"
} >"$EM_CONFIG.new"
cmp -s "$EM_CONFIG.new" "$EM_CONFIG" 2>/dev/null && rm "$EM_CONFIG.new" || mv "$EM_CONFIG.new" "$EM_CONFIG"

PREFIX="$CACHE/prefix"
SRC="$CACHE/src"
WORK="$CACHE/work"
mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig" "$SRC" "$WORK" "$CACHE/stamps"
OPT=(-O2)

# The candidate version of a source package, as apt-get source would fetch it.
source_version() {
  apt-cache showsrc "$1" 2>/dev/null | awk -v p="$1" '
    /^Package: / { pkg = $2 } /^Version: / && pkg == p { print $2 }' | sort -V | tail -n 1
}

# unpacked PACKAGE: the Debian source tree, patches applied, fetched once per version.
unpacked() {
  local pkg="$1" version dir
  version="$(source_version "$pkg")"
  [ -n "$version" ] || { log "no source package '$pkg' (are deb-src lines in apt's sources? ./dev setup web)"; exit 1; }
  dir="$SRC/${pkg}_${version#*:}"
  if [ ! -d "$dir" ]; then
    log "fetching the source of $pkg $version"
    (cd "$SRC" && apt-get source -q --download-only "$pkg=$version" >/dev/null)
    rm -rf "$dir.tmp"
    dpkg-source -q -x --no-check "$SRC/${pkg}_${version#*:}.dsc" "$dir.tmp" >/dev/null
    mv "$dir.tmp" "$dir"
  fi
  printf '%s\n' "$dir"
}

# write_pc NAME VERSION LIBS [REQUIRES]: a pkg-config file for a library built here by hand.
write_pc() {
  cat >"$PREFIX/lib/pkgconfig/$1.pc" <<PC
prefix=$PREFIX
Name: $1
Description: $1 for the browser build
Version: $2
Requires: ${4:-}
Libs: -L\${prefix}/lib $3
Cflags: -I\${prefix}/include -I\${prefix}/include/SDL2
PC
}

# compile_into LIBRARY SOURCES... -- FLAGS...: a static library from a list of C files.
compile_into() {
  local lib="$1"; shift
  local sources=() flags=()
  while [ "$1" != "--" ]; do sources+=("$1"); shift; done
  shift
  flags=("$@")
  local objdir="$WORK/obj-$lib"
  rm -rf "$objdir"; mkdir -p "$objdir"
  printf '%s\n' "${sources[@]}" | xargs -P "$JOBS" -I{} sh -c \
    'emcc "$@" -c "$0" -o "'"$objdir"'/$(echo "$0" | tr / _).o"' {} "${OPT[@]}" "${flags[@]}"
  emar rcs "$PREFIX/lib/$lib.a" "$objdir"/*.o
}

emcmake_build() {  # SOURCE_DIR [cmake args]: configure, build, install into the prefix
  local src="$1"; shift
  local build="$WORK/build-$(basename "$src")"
  local out="$build.log"
  rm -rf "$build"
  if ! { emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
           -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
           -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" && cmake --build "$build" -j "$JOBS" \
           && cmake --install "$build"; } >"$out" 2>&1; then
    tail -n 20 "$out" >&2
    log "the build of $(basename "$src") failed; its output: $out"
    exit 1
  fi
}

build_zlib() {
  local s; s="$(unpacked zlib)"
  compile_into libz $(cd "$s" && ls "$s"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c) -- -DHAVE_UNISTD_H
  cp "$s/zlib.h" "$s/zconf.h" "$PREFIX/include/"
  write_pc zlib 1.2.13 -lz
}

build_libpng() {
  local s; s="$(unpacked libpng1.6)"
  emcmake_build "$s" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DSKIP_INSTALL_PROGRAMS=ON
}

build_libjpeg() {
  local s; s="$(unpacked libjpeg-turbo)"
  emcmake_build "$s" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DSIZE_T=4 -DUNSIGNED_LONG=4 \
    -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" -DCMAKE_INSTALL_INCLUDEDIR="$PREFIX/include"
}

build_freetype() {
  local s; s="$(unpacked freetype)"
  emcmake_build "$s" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON \
    -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
}

build_harfbuzz() {
  # One translation unit holds the whole library (with its FreeType functions).
  local s; s="$(unpacked harfbuzz)"
  local objdir="$WORK/obj-harfbuzz"
  rm -rf "$objdir"; mkdir -p "$objdir" "$PREFIX/include/harfbuzz"
  em++ "${OPT[@]}" -std=c++11 -fno-exceptions -fno-rtti -DHAVE_FREETYPE=1 -DHB_NO_MT -I"$PREFIX/include/freetype2" \
    -c "$s/src/harfbuzz.cc" -o "$objdir/harfbuzz.o"
  emar rcs "$PREFIX/lib/libharfbuzz.a" "$objdir/harfbuzz.o"
  cp "$s"/src/hb.h "$s"/src/hb-*.h "$PREFIX/include/harfbuzz/"
  cat >"$PREFIX/lib/pkgconfig/harfbuzz.pc" <<PC
prefix=$PREFIX
Name: harfbuzz
Description: harfbuzz for the browser build
Version: 6.0.0
Requires: freetype2
Libs: -L\${prefix}/lib -lharfbuzz
Cflags: -I\${prefix}/include/harfbuzz
PC
}

build_fribidi() {
  # configure writes its two headers; the library's files are compiled here (make
  # would want to regenerate configure, the unpacked tree's times being new).
  local s; s="$(unpacked fribidi)"
  local build="$WORK/build-fribidi"
  rm -rf "$build"; cp -r "$s" "$build"
  (cd "$build" && emconfigure ./configure --host=wasm32-unknown-linux --disable-shared --enable-static >/dev/null 2>&1)
  compile_into libfribidi "$build"/lib/fribidi*.c -- -DHAVE_CONFIG_H -I"$build" -I"$build/lib"
  mkdir -p "$PREFIX/include/fribidi"
  cp "$build"/lib/fribidi*.h "$PREFIX/include/fribidi/"
  cat >"$PREFIX/lib/pkgconfig/fribidi.pc" <<PC
prefix=$PREFIX
Name: fribidi
Description: fribidi for the browser build
Version: 1.0.8
Libs: -L\${prefix}/lib -lfribidi
Cflags: -I\${prefix}/include/fribidi
PC
}

build_pcre2() {
  local s; s="$(unpacked pcre2)"
  emcmake_build "$s" -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF \
    -DPCRE2_SUPPORT_LIBEDIT=OFF
}

build_openssl() {
  # libcrypto only (the game's digests); no assembly, no threads, no sockets.
  local s; s="$(unpacked openssl)"
  local build="$WORK/build-openssl"
  rm -rf "$build"; cp -r "$s" "$build"
  (cd "$build" \
   && emconfigure ./Configure linux-generic32 no-asm no-threads no-shared no-dso no-engine no-sock no-tests \
        no-ui-console no-afalgeng no-async --prefix="$PREFIX" --libdir=lib --openssldir=/ssl >/dev/null 2>&1 \
   && sed -i 's|^CROSS_COMPILE=.*|CROSS_COMPILE=|' Makefile \
   && emmake make -j "$JOBS" build_generated >/dev/null 2>&1 && emmake make -j "$JOBS" libcrypto.a >/dev/null 2>&1)
  cp "$build/libcrypto.a" "$PREFIX/lib/"
  rm -rf "$PREFIX/include/openssl"; cp -r "$build/include/openssl" "$PREFIX/include/"
  write_pc libcrypto 3.0 -lcrypto
}

build_nlohmann() {  # headers and their CMake package
  local s; s="$(unpacked nlohmann-json3)"
  emcmake_build "$s" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_sdl2() {
  # No threads: the page needs no cross-origin isolation headers then.
  local s; s="$(unpacked libsdl2)"
  emcmake_build "$s" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF \
    -DSDL_STATIC_PIC=OFF
}

build_sdl2_ttf() {
  local s; s="$(unpacked libsdl2-ttf)"
  compile_into libSDL2_ttf "$s/SDL_ttf.c" -- -DTTF_USE_HARFBUZZ=1 -I"$PREFIX/include/SDL2" \
    -I"$PREFIX/include/freetype2" -I"$PREFIX/include/harfbuzz"
  cp "$s/SDL_ttf.h" "$PREFIX/include/SDL2/"
  write_pc SDL2_ttf 2.20.1 -lSDL2_ttf "sdl2 freetype2 harfbuzz"
}

build_sdl2_image() {
  local s; s="$(unpacked libsdl2-image)"
  # Every format's file: those not enabled compile to their "not supported" answers.
  compile_into libSDL2_image $(ls "$s"/IMG*.c | grep -v IMG_WIC) -- -DLOAD_PNG -DLOAD_JPG \
    -DSDL_IMAGE_USE_COMMON_BACKEND -I"$PREFIX/include/SDL2" -I"$PREFIX/include"
  cp "$s/SDL_image.h" "$PREFIX/include/SDL2/"
  write_pc SDL2_image 2.6.3 "-lSDL2_image -lpng16 -ljpeg" "sdl2 zlib"
}

build_sdl2_mixer() {
  # Ogg Vorbis through the mixer's own decoder, and WAVE.
  local s; s="$(unpacked libsdl2-mixer)"
  compile_into libSDL2_mixer "$s"/src/{mixer,music,effect_position,effect_stereoreverse,effects_internal,utils}.c \
    "$s"/src/codecs/{load_aiff,load_voc,mp3utils,music_wav,music_ogg_stb}.c -- -DMUSIC_WAV -DMUSIC_OGG -DOGG_USE_STB \
    -I"$s/src" -I"$s/src/codecs" -I"$s/include" -I"$PREFIX/include/SDL2"
  cp "$s/include/SDL_mixer.h" "$PREFIX/include/SDL2/"
  write_pc SDL2_mixer 2.6.2 -lSDL2_mixer sdl2
}

# In dependency order. A library is rebuilt when its source version or its recipe changes.
LIBRARIES=(zlib:zlib libpng:libpng1.6 libjpeg:libjpeg-turbo freetype:freetype harfbuzz:harfbuzz fribidi:fribidi
           pcre2:pcre2 openssl:openssl nlohmann:nlohmann-json3 sdl2:libsdl2 sdl2_ttf:libsdl2-ttf
           sdl2_image:libsdl2-image sdl2_mixer:libsdl2-mixer)
for entry in "${LIBRARIES[@]}"; do
  name="${entry%%:*}"; pkg="${entry#*:}"
  key="$(source_version "$pkg")-$(declare -f "build_$name" | sha1sum | cut -c1-10)"
  stamp="$CACHE/stamps/$name"
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ] && continue
  log "building $name ($pkg $(source_version "$pkg"))"
  start=$SECONDS
  "build_$name"
  echo "$key" >"$stamp"
  log "built $name in $((SECONDS - start)) s"
done
printf '%s\n' "$PREFIX"
