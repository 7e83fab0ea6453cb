#!/bin/sh
# Installs the build tree into a scratch prefix and builds a small outside
# program against it through pkg-config alone, then runs it.
set -eu
build="$1"
work="$2"
extra_flags="${3:-}"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
libdir=$(ls -d "$work/prefix"/lib* | head -n 1)
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# The program is the README's first graph, so the README stays true.
readme="$(dirname "$0")/../../../../README.md"
sed -n '/^```c++$/,/^```$/p' "$readme" | sed '1d;$d' >"$work/outside.cc"
test -s "$work/outside.cc" || { echo "no example program in $readme"; exit 1; }
c++ $extra_flags -o "$work/outside" "$work/outside.cc" $(pkg-config --cflags --libs sigmill-core) -Wl,-rpath,"$libdir"
env -u LD_LIBRARY_PATH HOME="$work" "$work/outside"
echo "outside program built against the installed tree and ran"

# Installed programs find their libraries without any environment help.
facts=$(env -u LD_LIBRARY_PATH "$work/prefix/bin/sigmill-config-info" --prefix --prefsdir)
test "$facts" = "/usr/local
/usr/local/etc/sigmill/conf.d" || { echo "unexpected sigmill-config-info output: $facts"; exit 1; }
echo "installed sigmill-config-info ran"
