#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian's packages only.
# Safe to run again: it installs what is missing and rebuilds nothing that is cached.
set -euo pipefail

CACHE=${VANDRA_CACHE:-/var/cache/vandra}
PKGS=(
  build-essential cmake ninja-build pkg-config
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  googletest libgtest-dev libbenchmark-dev
  libboost1.81-dev libboost-serialization1.81-dev
  wine wine64 xvfb xauth fonts-wine fonts-noto-cjk fonts-ipafont-gothic
  sox imagemagick xdotool dpkg-dev hyperfine
  clang libclang-rt-14-dev
)
# The plugin: libsoxr converts its output to the host's rate; the LV2 headers, lv2_validate (which
# runs sordi's sord_validate), the host library its test host is built on, and the real hosts its
# tests run it in (jalv under jackd's dummy driver).
PKGS+=(libsoxr-dev lv2-dev sordi liblilv-dev lilv-utils jalv jackd2)
# The kit exported for samplers is played by a real one: FluidSynth plays the SoundFont.
PKGS+=(fluidsynth)
# Hydrogen's command line checks the exported drumkit (its schema comes with it; xmllint validates
# against it), DrumGizmo's plays the exported DrumGizmo kit, and Ardour's headless session tool
# loads the plugins in a real DAW.
PKGS+=(hydrogen libxml2-utils drumgizmo ardour)
# The 32-bit check: the portable core built as static i686 Linux code and run under qemu-i386.
# libc6:i386 brings the 32-bit gconv modules through which that code decodes kit files (code
# page 932); the tests point GCONV_PATH at them.
PKGS+=(qemu-user g++-i686-linux-gnu libc6:i386)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  if [ "$(id -u)" != 0 ]; then echo "install-deps: run as root to add the i386 architecture" >&2; exit 1; fi
  dpkg --add-architecture i386
  apt-get update -q
fi

need=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then echo "install-deps: run as root to install: ${need[*]}" >&2; exit 1; fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi
# wine32 makes the wine wrapper pick the 32-bit loader, which cannot run on this kernel.
if dpkg-query -W -f='${Status}' wine32 2>/dev/null | grep -q 'install ok installed'; then
  apt-get remove -y -q wine32 || true
fi

# Debian's source packages, for what the cross builds compile themselves.
source_lists() {
  if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    cat > /etc/apt/sources.list.d/vandra-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -q
  fi
}
# Boost.Serialization 1.81 for each cross target, compiled from Debian's source package.
# usage: build_boost TRIPLE [C++ COMPILER]
build_boost() {
  local triple=$1 cxx=${2:-$1-g++-posix}
  local out=$CACHE/boost-serialization-$triple
  [ -f "$out/lib/libboost_serialization.a" ] && [ -f "$out/lib/libboost_wserialization.a" ] && return 0
  local src=$CACHE/boost-src
  if [ ! -d "$src/libs/serialization/src" ]; then
    source_lists
    local dl; dl=$(mktemp -d)
    (cd "$dl" && apt-get source --download-only -q boost1.81)
    local tarball; tarball=$(ls "$dl"/boost1.81_*.orig.tar.* | head -n1)
    rm -rf "$src.tmp"; mkdir -p "$src.tmp"
    tar -xf "$tarball" -C "$src.tmp" --wildcards '*/libs/serialization/src/*'
    local top; top=$(ls "$src.tmp")
    rm -rf "$src"; mv "$src.tmp/$top" "$src"; rm -rf "$src.tmp" "$dl"
  fi
  # A folder holding only a link to the headers keeps the rest of /usr/include out of the cross build.
  local inc=$CACHE/boost-include
  mkdir -p "$inc"; ln -sfn /usr/include/boost "$inc/boost"
  local obj=$out/obj; mkdir -p "$obj" "$out/lib"
  local wsrc=(basic_text_wiprimitive basic_text_woprimitive text_wiarchive text_woarchive
    polymorphic_text_wiarchive polymorphic_text_woarchive xml_wgrammar xml_wiarchive xml_woarchive
    polymorphic_xml_wiarchive polymorphic_xml_woarchive)
  local s n plain=() wide=()
  for s in "$src"/libs/serialization/src/*.cpp; do
    n=$(basename "$s" .cpp)
    "$cxx" -O2 -std=gnu++17 -isystem "$inc" -DBOOST_ALL_NO_LIB -c "$s" -o "$obj/$n.o" &
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
    if printf '%s\n' "${wsrc[@]}" | grep -qx "$n"; then wide+=("$obj/$n.o"); else plain+=("$obj/$n.o"); fi
  done
  wait
  rm -f "$out/lib/"*.a
  "$triple-ar" rcs "$out/lib/libboost_serialization.a" "${plain[@]}"
  "$triple-ar" rcs "$out/lib/libboost_wserialization.a" "${wide[@]}"
}
# libsoxr for the Windows targets, compiled the same way from Debian's libsoxr source package:
# a static library, no OpenMP (the plugin converts on the host's audio thread alone).
# usage: build_soxr TRIPLE TOOLCHAIN_FILE
build_soxr() {
  local triple=$1 toolchain=$2
  local out=$CACHE/soxr-$triple
  [ -f "$out/lib/libsoxr.a" ] && [ -f "$out/include/soxr.h" ] && return 0
  local src=$CACHE/soxr-src
  if [ ! -f "$src/CMakeLists.txt" ]; then
    source_lists
    local dl; dl=$(mktemp -d)
    (cd "$dl" && apt-get source --download-only -q libsoxr)
    rm -rf "$src.tmp"; mkdir -p "$src.tmp"
    tar -xf "$(ls "$dl"/libsoxr_*.orig.tar.* | head -n1)" -C "$src.tmp"
    rm -rf "$src"; mv "$src.tmp/$(ls "$src.tmp")" "$src"; rm -rf "$src.tmp" "$dl"
  fi
  local obj; obj=$(mktemp -d)
  cmake -S "$src" -B "$obj" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DWITH_OPENMP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_LSR_BINDINGS=OFF \
    -DCMAKE_INSTALL_PREFIX="$out" > /dev/null
  cmake --build "$obj" > /dev/null
  cmake --install "$obj" > /dev/null
  rm -rf "$obj"
}
mkdir -p "$CACHE"
build_boost x86_64-w64-mingw32
build_boost i686-w64-mingw32
# The 32-bit Linux build of the portable core links the same library, compiled for i686.
build_boost i686-linux-gnu i686-linux-gnu-g++
top=$(cd "$(dirname "$0")/.." && pwd)
build_soxr x86_64-w64-mingw32 "$top/cmake/mingw-x86_64.cmake"
# The 32-bit Windows VST3 module converts rates as the 64-bit one does.
build_soxr i686-w64-mingw32 "$top/cmake/mingw-i686.cmake"
# The LV2 headers for the Windows build of the bundle: a folder holding only a link to them.
mkdir -p "$CACHE/lv2-include"; ln -sfn /usr/include/lv2 "$CACHE/lv2-include/lv2"
echo "install-deps: ready (cache $CACHE)"
