#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links statically -- pugixml, libzip,
# nlohmann-json and GoogleTest -- from Debian's own source packages, with zlib from
# libz-mingw-w64-dev. The veltosdk command's header-only CLI11 and dtl, the same for every
# target, are copied from Debian's libcli11-dev and libdtl-dev. Prints the install prefix on standard output (progress goes to standard
# error).
#
# The prefix lives outside the clone (VELTOSDK_CACHE_DIR, default ~/.cache/veltosdk) under a name
# made of the source package versions, the compiler's version and this script, so that a later
# run on the same machine, a CI run from a fresh clone too, reuses it without fetching anything.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
CACHE_DIR=${VELTOSDK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/veltosdk}
JOBS=${JOBS:-2}
SOURCES=(pugixml libzip nlohmann-json3 googletest)
HEADER_PACKAGES=(libcli11-dev libdtl-dev)

log() { echo "$*" >&2; }

# The .dsc names carry the versions; --print-uris asks apt without downloading anything.
DSCS=$(apt-get source --print-uris "${SOURCES[@]}" | awk '$2 ~ /\.dsc$/ {print $2}' | sort)
if [[ $(wc -l <<<"$DSCS") -ne ${#SOURCES[@]} ]]; then
    log "windows-deps: apt knows no source package for some of: ${SOURCES[*]} (is there a deb-src entry?)"
    exit 1
fi
KEY_TEXT="$DSCS
$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
    "${HEADER_PACKAGES[@]}")
$(sha256sum <"$0" | cut -d' ' -f1) $(sha256sum <"$TOOLCHAIN" | cut -d' ' -f1)"
KEY=$(sha256sum <<<"$KEY_TEXT" | cut -c1-16)
PREFIX="$CACHE_DIR/mingw-deps-$KEY"

if [[ -f "$PREFIX/.complete" ]]; then
    log "windows-deps: cached in $PREFIX"
    echo "$PREFIX"
    exit 0
fi

WORK="$CACHE_DIR/mingw-deps-work"
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK/src" "$WORK/build"
log "windows-deps: fetching and building $(tr '\n' ' ' <<<"$DSCS")"
# apt's download user must be able to write the folder.
chmod 755 "$WORK" "$WORK/src"
(cd "$WORK/src" && apt-get source -qq --download-only "${SOURCES[@]}" >&2)

# Each source package is unpacked into a folder named after it.
for name in "${SOURCES[@]}"; do
    dsc=$(ls "$WORK/src/${name}"_*.dsc)
    # (The uploaders' keys are not installed; apt already checked the files against the
    # signed archive index.)
    dpkg-source -q -x "$dsc" "$WORK/src/$name" >"$WORK/src/$name.unpack.log" 2>&1
done

# Installed in place (CMake's package files hold absolute paths); the stamp written last is
# what marks the prefix as usable.
STAGE="$PREFIX"
build() { # name [cmake options...]
    local name=$1
    shift
    log "windows-deps: $name"
    cmake -S "$WORK/src/$name" -B "$WORK/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELTOSDK_WINDOWS_DEPS="$STAGE" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE" -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$WORK/build/$name.log" 2>&1 &&
        cmake --build "$WORK/build/$name" -j "$JOBS" >>"$WORK/build/$name.log" 2>&1 &&
        cmake --install "$WORK/build/$name" >>"$WORK/build/$name.log" 2>&1 ||
        { tail -40 "$WORK/build/$name.log" >&2; exit 1; }
}

build nlohmann-json3 -DJSON_BuildTests=OFF -DJSON_Install=ON
build pugixml -DPUGIXML_BUILD_TESTS=OFF
build googletest -DBUILD_GMOCK=ON
# Headers and CMake package files, at the same places below the prefix (CLI11's package file
# finds its headers relative to itself).
for package in "${HEADER_PACKAGES[@]}"; do
    log "windows-deps: $package"
    dpkg -L "$package" | while read -r file; do
        case "$file" in
        /usr/include/* | /usr/share/cmake/*)
            if [[ -f "$file" ]]; then
                mkdir -p "$STAGE/$(dirname "${file#/usr/}")"
                cp "$file" "$STAGE/${file#/usr/}"
            fi
            ;;
        esac
    done
done
# Deflate only: the product reads and writes plain zip archives.
build libzip -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a

# The product asks pkg-config for libzip without --static: a static libzip needs ZIP_STATIC
# (otherwise zip.h declares its functions dllimport) and zlib on the link line. zlib's archive
# is copied beside libzip's so that -lz picks it rather than the DLL's import library.
cp /usr/x86_64-w64-mingw32/lib/libz.a "$STAGE/lib/libz.a"
sed -i -e 's|^Cflags: \(.*\)$|Cflags: \1 -DZIP_STATIC|' \
    -e 's|^Libs: .*$|Libs: -L${libdir} -lzip -lz -ladvapi32|' "$STAGE/lib/pkgconfig/libzip.pc"
echo "$KEY_TEXT" >"$STAGE/.complete"
rm -rf "$WORK"
# Prefixes of older versions are not used again.
for old in "$CACHE_DIR"/mingw-deps-*; do
    [[ "$old" == "$PREFIX" ]] || rm -rf "$old"
done
log "windows-deps: built into $PREFIX"
echo "$PREFIX"
