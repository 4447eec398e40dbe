#!/usr/bin/env bash
# The Windows build's libraries: SQLite, curl (TLS through Schannel, as
# curl's own Windows builds do), libidn2 and libpng, cross-built with
# mingw-w64 from Debian's source packages at the versions the Linux build
# links, into a prefix under the build folder:
#
#   tools/win32-libraries.sh [BUILD_DIR]    # prefix: BUILD_DIR/libraries
#
# The sources come through a private apt configuration (its own sources
# file, lists and cache under the build folder) that names the machine's
# own Debian archives with deb-src entries; the machine's apt setup is
# only read. A library is built once and kept: its stamp holds the source
# version, and another version of the Linux build's package in the archive
# (an update) rebuilds it. JOBS bounds the build's jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-${WIN32_BUILD_DIR:-build-win32}}")
jobs=${JOBS:-$(nproc)}
work=$build/library-sources
prefix=$build/libraries
host=x86_64-w64-mingw32
export CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib

# One line per library: the source package and the Linux build's package
# whose source version it is pinned to.
libraries=(
  "sqlite3 libsqlite3-dev"
  "curl libcurl4-openssl-dev"
  "libidn2 libidn2-dev"
  "libpng1.6 libpng-dev"
)

# The source version of the package as Debian serves it now (what a fresh
# machine installs): the archive keeps no older sources to build from.
source_version() {
  local candidate source
  candidate=$(apt-cache policy "$1" | awk '/Candidate:/ { print $2 }')
  source=$(apt-cache show "$1=$candidate" | awk -F '[()]' '/^Source:/ && NF > 1 { print $2; exit }')
  echo "${source:-$candidate}"
}

stamp_of() { echo "$prefix/.stamps/$1"; }
is_current() { [[ -f $(stamp_of "$1") && $(head -n 1 "$(stamp_of "$1")") == "$2" ]]; }

# apt reads only the files named here; its lists and caches stay in $work.
apt_private() {
  apt-get -o Dir::Etc::sourcelist="$work/apt/sources.list" -o Dir::Etc::sourceparts="$work/apt/parts" \
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" "$@"
}

# deb-src lines for the Debian archives the machine's apt already uses.
write_private_sources() {
  mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  apt-cache policy | awk '
    $1 ~ /^[0-9]+$/ && $2 ~ /^[a-z]+:\/\// && $NF == "Packages" { uri = $2; split($3, rel, "/"); next }
    uri != "" && /release / && /o=Debian,/ { print "deb-src " uri " " rel[1] " " rel[2]; uri = "" }
  ' | sort -u >"$work/apt/sources.list"
  [[ -s $work/apt/sources.list ]] || { echo "win32-libraries: the machine's apt names no Debian archive" >&2; exit 1; }
}

apt_cache_private() {
  apt-cache -o Dir::Etc::sourcelist="$work/apt/sources.list" -o Dir::Etc::sourceparts="$work/apt/parts" \
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" "$@"
}

download_source() { # package version folder: true when the files came
  # As root apt cannot hand the download to its sandbox user here, and
  # says so; that is all it says.
  (cd "$3" && apt_private source --download-only -qq "$1=$2" 2>&1 >/dev/null | grep -v "unsandboxed as root" >&2)
  compgen -G "$3/*.dsc" >/dev/null
}

# The pinned version's source, or, when the archive lists it but cannot
# serve it yet (a mirror behind its index), the newest other revision of
# the same upstream version it serves. Prints the unpacked tree; the
# version used is in "version" beside it.
fetch_source() { # package version
  local package=$1 version=$2 folder=$work/$1-$2 other
  if [[ ! -d $folder/tree ]]; then
    [[ -f $work/apt/updated ]] || { write_private_sources; apt_private update -qq; touch "$work/apt/updated"; }
    rm -rf "$folder" && mkdir -p "$folder"
    echo "$version" >"$folder/version"
    if ! download_source "$package" "$version" "$folder"; then
      for other in $(apt_cache_private showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -urV); do
        [[ $other != "$version" && ${other%-*} == "${version%-*}" ]] || continue
        rm -f "$folder"/*
        echo "win32-libraries: $package $version cannot be fetched; building $other" >&2
        echo "$other" >"$folder/version"
        download_source "$package" "$other" "$folder" && break
      done
    fi
    compgen -G "$folder/*.dsc" >/dev/null || { echo "win32-libraries: no source of $package $version" >&2; exit 1; }
    dpkg-source --no-check -x "$folder"/*.dsc "$folder/tree" >/dev/null
  fi
  echo "$folder/tree"
}

build_sqlite3() { # The amalgamation is made on the host (it needs tclsh).
  local tree=$1
  rm -rf "$tree/host" && mkdir -p "$tree/host" "$prefix/include" "$prefix/lib"
  (cd "$tree/host" && CC=cc ../configure --quiet && make -s sqlite3.c)
  $CC -O2 -DSQLITE_THREADSAFE=1 -c "$tree/host/sqlite3.c" -o "$tree/host/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  $AR rcs "$prefix/lib/libsqlite3.a" "$tree/host/sqlite3.o"
  cp "$tree/host/sqlite3.h" "$tree/host/sqlite3ext.h" "$prefix/include/"
}

configure_static() { # tree, configure options...
  local tree=$1
  shift
  rm -rf "$tree/cross" && mkdir -p "$tree/cross"
  (cd "$tree/cross" && ../configure --quiet --host=$host --prefix="$prefix" --disable-shared --enable-static "$@")
}

build_curl() { # What the store asks of curl: HTTP(S) on its own, no cookies to share.
  local tree=$1
  configure_static "$tree" --with-schannel --without-libpsl --without-brotli --without-zstd --without-libidn2 \
    --without-nghttp2 --without-zlib --disable-ldap --disable-manual
  make -s -C "$tree/cross/lib" -j "$jobs" install
  make -s -C "$tree/cross/include" install
  make -s -C "$tree/cross" install-pkgconfigDATA
}

build_libidn2() { # With its bundled libunistring subset and no iconv.
  local tree=$1
  configure_static "$tree" --disable-doc --disable-nls --without-libiconv-prefix
  make -s -C "$tree/cross/gl" -j "$jobs"
  make -s -C "$tree/cross/unistring" -j "$jobs"
  make -s -C "$tree/cross/lib" -j "$jobs" install
}

build_libpng1.6() { # zlib is Debian's libz-mingw-w64-dev.
  local tree=$1
  configure_static "$tree" CPPFLAGS="-I/usr/$host/include" LDFLAGS="-L/usr/$host/lib"
  make -s -C "$tree/cross" -j "$jobs" install
}

mkdir -p "$prefix/.stamps" "$work"
for entry in "${libraries[@]}"; do
  read -r package linux_package <<<"$entry"
  version=$(source_version "$linux_package")
  is_current "$package" "$version" && continue
  started=$(date +%s)
  echo "win32-libraries: building $package $version for Windows"
  tree=$(fetch_source "$package" "$version")
  # The libraries' own warnings go to the log; a failure shows its end.
  if ! "build_$package" "$tree" >"$tree/../build.log" 2>&1; then
    tail -n 40 "$tree/../build.log" >&2
    echo "win32-libraries: building $package failed (log: $tree/../build.log)" >&2
    exit 1
  fi
  echo "$version" >"$(stamp_of "$package")"
  [[ $(<"$tree/../version") == "$version" ]] || echo "built from $(<"$tree/../version")" >>"$(stamp_of "$package")"
  echo "win32-libraries: $package in $(($(date +%s) - started)) s"
done
