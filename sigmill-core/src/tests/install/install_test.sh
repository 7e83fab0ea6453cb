#!/bin/sh
# Installs the build tree into a scratch prefix and builds a small outside
# program against it through pkg-config alone, then runs it.
set -eu
build="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
libdir=$(ls -d "$work/prefix"/lib* | head -n 1)
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cat >"$work/outside.cc" <<'SRC'
#include <iostream>
#include <pmt.h>
#include <sx_constants.h>
int main()
{
    pmt::pmt_handle s = pmt::pmt_string_to_symbol("outside");
    std::cout << pmt::pmt_symbol_to_string(s) << " " << sx_prefix() << "\n";
    return 0;
}
SRC
c++ -o "$work/outside" "$work/outside.cc" $(pkg-config --cflags --libs sigmill-core)
out=$(LD_LIBRARY_PATH="$libdir" "$work/outside")
test "$out" = "outside /usr/local" || { echo "unexpected output: $out"; exit 1; }
echo "outside program built and ran: $out"

# Installed programs find their libraries without any environment help.
facts=$(env -u LD_LIBRARY_PATH "$work/prefix/bin/sigmill-config-info" --prefix --prefsdir)
test "$facts" = "/usr/local
/usr/local/etc/sigmill/conf.d" || { echo "unexpected sigmill-config-info output: $facts"; exit 1; }
echo "installed sigmill-config-info ran"
