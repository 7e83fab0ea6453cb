#!/bin/sh
# Checks the installed headers against the build's public-header lists:
# include/sigmill holds exactly the listed headers, and each compiles in a
# translation unit of its own that includes only it, with nothing but the
# pkg-config flags of the library that installs it. Fails naming every
# header that does not.
#   headers_alone.sh <prefix> <public-headers-dir> [<jobs>]
set -eu
prefix="$1"
lists="$2"
jobs="${3:-4}"
libdir=$(ls -d "$prefix"/lib* | head -n 1)
export PKG_CONFIG_PATH="$libdir/pkgconfig"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ls "$prefix/include/sigmill" | sort >"$work/installed"
cat "$lists"/*.txt | sort >"$work/listed"
if ! cmp -s "$work/installed" "$work/listed"; then
  echo "include/sigmill differs from the public-header lists (< installed only, > listed only):"
  diff "$work/installed" "$work/listed" | grep '^[<>]' || true
  exit 1
fi
dups=$(uniq -d "$work/listed")
if [ -n "$dups" ]; then
  echo "headers listed by two libraries:" $dups
  exit 1
fi

# One job per header: "<flags file> <header>".
mkdir "$work/flags" "$work/failed"
for list in "$lists"/*.txt; do
  lib=$(basename "$list" .txt)
  pkg-config --cflags "$lib" >"$work/flags/$lib" || { echo "pkg-config --cflags $lib failed"; exit 1; }
  sed "s|^|$work/flags/$lib |" "$list"
done >"$work/jobs"

# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 sh -c '
  printf "#include <%s>\n" "$3" >"$1/$3.cc"
  c++ @"$2" -fsyntax-only "$1/$3.cc" >"$1/failed/$3" 2>&1 && rm -f "$1/failed/$3"
  exit 0' sh "$work" <"$work/jobs"

failed=$(ls "$work/failed")
total=$(wc -l <"$work/listed")
if [ -n "$failed" ]; then
  for h in $failed; do
    echo "--- $h does not compile alone:"
    grep -m 3 'error' "$work/failed/$h" || head -n 3 "$work/failed/$h"
  done
  echo "headers that do not compile alone ($(echo "$failed" | wc -l) of $total):" $failed
  exit 1
fi
echo "all $total installed headers compile alone with their library's pkg-config flags"
