#!/usr/bin/env bash
# The 32-bit big-endian PowerPC lane: cross-build everything for a G3
# baseline and run the tests under qemu-user playing a G4.
#
#   scripts/lane-ppc.sh            (build tree: build-ppc, or $CV_PPC_BUILD_DIR)
#
# Installs the cross compiler and qemu when they are missing, cross-builds
# libjpeg once into the build tree (reused on later runs), then configures,
# builds and runs ctest. A second run only rebuilds what changed. Any failure
# makes the script exit non-zero.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$ROOT/scripts/build-step.sh"
BUILD=${CV_PPC_BUILD_DIR:-$ROOT/build-ppc}
TOOLCHAIN=$ROOT/cmake/ppc-toolchain.cmake
JOBS=$(nproc)

JPEG_DIR=$BUILD/third_party/libjpeg-turbo
JPEG_PREFIX=$JPEG_DIR/install
JPEG_STAMP=$JPEG_PREFIX/.complete

say() { printf '[lane-ppc] %s\n' "$*"; }
die() { printf '[lane-ppc] error: %s\n' "$*" >&2; exit 1; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null; then sudo "$@"
    else die "need root for: $*"
    fi
}

export DEBIAN_FRONTEND=noninteractive
APT_UPDATED=0
apt_update_once() {
    if [ "$APT_UPDATED" -eq 0 ]; then
        as_root apt-get update
        APT_UPDATED=1
    fi
}

# --- tools -----------------------------------------------------------------
need=()
command -v powerpc-linux-gnu-g++ >/dev/null || need+=(g++-powerpc-linux-gnu)
command -v qemu-ppc >/dev/null || need+=(qemu-user)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
if [ ${#need[@]} -gt 0 ]; then
    say "installing ${need[*]}"
    apt_update_once
    as_root apt-get install -y "${need[@]}"
fi
command -v powerpc-linux-gnu-g++ >/dev/null || die "powerpc-linux-gnu-g++ not found"
command -v qemu-ppc >/dev/null || die "qemu-ppc not found"

# --- libjpeg for the target --------------------------------------------------
# No powerpc libjpeg package exists, so it is built from Debian's source
# package. The sources stay in the build tree, never in the repository.
enable_deb_src() {
    if apt-cache showsrc libjpeg-turbo 2>/dev/null | grep -q '^Package:'; then
        return
    fi
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        say "enabling deb-src entries"
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            | as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
        say "enabling deb-src entries"
        sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list \
            | as_root tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    else
        die "no Debian apt sources to copy a deb-src entry from"
    fi
    APT_UPDATED=0
    apt_update_once
}

build_libjpeg() {
    enable_deb_src
    rm -rf "$JPEG_DIR"
    mkdir -p "$JPEG_DIR/download"
    (cd "$JPEG_DIR/download" && apt-get source --download-only libjpeg-turbo)
    local orig
    orig=$(ls "$JPEG_DIR"/download/libjpeg-turbo_*.orig.tar.* 2>/dev/null | head -n1)
    [ -n "$orig" ] || die "libjpeg-turbo source tarball not downloaded"
    mkdir -p "$JPEG_DIR/src"
    tar -xf "$orig" -C "$JPEG_DIR/src" --strip-components=1
    [ -f "$JPEG_DIR/src/CMakeLists.txt" ] || die "unexpected layout in $orig"
    # Run from the cache directory so that no relative path CMake makes
    # absolute can point into the repository.
    cd "$JPEG_DIR"
    cmake -S "$JPEG_DIR/src" -B "$JPEG_DIR/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$JPEG_PREFIX" \
        -DCMAKE_INSTALL_LIBDIR="$JPEG_PREFIX/lib" \
        -DCMAKE_INSTALL_INCLUDEDIR="$JPEG_PREFIX/include" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0
    cmake --build "$JPEG_DIR/build" -j "$JOBS"
    cmake --install "$JPEG_DIR/build"
    # The codec reaches into the decompressor's internal state.
    cp "$JPEG_DIR/src/jpegint.h" "$JPEG_PREFIX/include/"
    [ -f "$JPEG_PREFIX/lib/libjpeg.a" ] || die "libjpeg.a was not installed"
    echo "$TOOLCHAIN_SUM" > "$JPEG_STAMP"
    cd "$ROOT"
}

# The toolchain's flags enter a build tree only when its cache is made, so a
# changed toolchain file means a fresh cache (and a fresh libjpeg).
TOOLCHAIN_SUM=$(sha256sum "$TOOLCHAIN" | cut -d' ' -f1)
if [ -f "$JPEG_STAMP" ] && [ "$(cat "$JPEG_STAMP")" != "$TOOLCHAIN_SUM" ]; then
    say "toolchain changed: rebuilding libjpeg"
    rm -f "$JPEG_STAMP"
fi
if [ -f "$BUILD/CMakeCache.txt" ] && [ "$(cat "$BUILD/.toolchain-sum" 2>/dev/null)" != "$TOOLCHAIN_SUM" ]; then
    say "toolchain changed: reconfiguring from scratch"
    rm -rf "$BUILD/CMakeCache.txt" "$BUILD/CMakeFiles"
fi

if [ -f "$JPEG_STAMP" ]; then
    say "libjpeg for the target: cached in $JPEG_PREFIX"
else
    say "cross-building libjpeg into $JPEG_PREFIX"
    build_libjpeg
fi

# --- the project -------------------------------------------------------------
say "configuring $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCV_SANITIZE=OFF \
    -DCV_WITH_OPENSSL=OFF \
    -DCV_PPC_JPEG_ROOT="$JPEG_PREFIX" >/dev/null
echo "$TOOLCHAIN_SUM" > "$BUILD/.toolchain-sum"

build_step "$BUILD" -j "$JOBS"

say "testing under qemu-ppc"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
say "passed"
