#!/bin/sh
# Follows the README's "Using the installed library" steps with a scratch
# prefix: configure a build tree for the prefix, build, install, compile the
# README's first graph through pkg-config alone and run it, and the
# installed programs, with no library path in the environment.
#   install_test.sh <source-dir> <work-dir> <sanitizer or "">
set -eu
src="$1"
work="$2"
sanitize="${3:-}"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

# A sanitizer build's libraries need the same runtime in the outside program.
extra_flags=""
case "$sanitize" in
  address) extra_flags="-fsanitize=address,undefined" ;;
  thread) extra_flags="-fsanitize=thread" ;;
esac

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DSX_BUILD_TESTS=OFF -DSX_BUILD_BENCH=OFF -DSX_SANITIZE="$sanitize" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

libdir=$(ls -d "$prefix"/lib* | head -n 1)
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# The program is the README's first graph, so the README stays true.
readme="$src/README.md"
sed -n '/^```c++$/,/^```$/p' "$readme" | sed '1d;$d' >"$work/app.cc"
test -s "$work/app.cc" || { echo "no example program in $readme"; exit 1; }
c++ $extra_flags -o "$work/app" "$work/app.cc" $(pkg-config --cflags --libs sigmill-core)
env -u LD_LIBRARY_PATH HOME="$work" "$work/app"
echo "the first graph built against the installed tree and ran"

# Installed programs find their libraries without any environment help, and
# report the prefix the build was configured with.
facts=$(env -u LD_LIBRARY_PATH "$prefix/bin/sigmill-config-info" --prefix --prefsdir)
test "$facts" = "$prefix
$prefix/etc/sigmill/conf.d" || { echo "unexpected sigmill-config-info output: $facts"; exit 1; }
echo "installed sigmill-config-info ran and names its prefix"
