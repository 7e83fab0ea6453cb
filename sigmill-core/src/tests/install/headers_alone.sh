#!/bin/sh
# Checks the installed headers against the build's public-header lists:
# include/sigmill holds exactly the listed headers, and each compiles in a
# translation unit of its own that includes only it, with nothing but the
# pkg-config flags of the library that installs it and the language
# standard, C++17, that the user chooses; under C++14 each stops at the
# guard with its message. Fails naming every header that does not. The
# compiler is $CXX, else c++.
#   headers_alone.sh <prefix> <public-headers-dir> [<jobs>]
set -eu
prefix="$1"
lists="$2"
jobs="${3:-4}"
export SX_HEADERS_CXX="${CXX:-c++}"
export SX_GUARD_TEXT="sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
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
mkdir "$work/flags" "$work/failed" "$work/unguarded"
for list in "$lists"/*.txt; do
  lib=$(basename "$list" .txt)
  pkg-config --cflags "$lib" >"$work/flags/$lib" || { echo "pkg-config --cflags $lib failed"; exit 1; }
  sed "s|^|$work/flags/$lib |" "$list"
done >"$work/jobs"

# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 sh -c '
  printf "#include <%s>\n" "$3" >"$1/$3.cc"
  "$SX_HEADERS_CXX" -std=c++17 @"$2" -fsyntax-only "$1/$3.cc" >"$1/failed/$3" 2>&1 &&
    rm -f "$1/failed/$3"
  if ! "$SX_HEADERS_CXX" -std=c++14 @"$2" -E "$1/$3.cc" >/dev/null 2>"$1/unguarded/$3" &&
     grep -qF "$SX_GUARD_TEXT" "$1/unguarded/$3"; then
    rm -f "$1/unguarded/$3"
  fi
  exit 0' sh "$work" <"$work/jobs"

failed=$(ls "$work/failed")
unguarded=$(ls "$work/unguarded")
total=$(wc -l <"$work/listed")
if [ -n "$unguarded" ]; then
  for h in $unguarded; do
    echo "--- $h does not stop with the C++17 guard's message under -std=c++14:"
    grep -m 3 'error' "$work/unguarded/$h" || echo "(no error)"
  done
  echo "headers without the C++17 guard ($(echo "$unguarded" | wc -l) of $total):" $unguarded
  exit 1
fi
if [ -n "$failed" ]; then
  for h in $failed; do
    echo "--- $h does not compile alone:"
    grep -m 3 'error' "$work/failed/$h" || head -n 3 "$work/failed/$h"
  done
  echo "headers that do not compile alone ($(echo "$failed" | wc -l) of $total):" $failed
  exit 1
fi
echo "all $total installed headers compile alone with their library's pkg-config flags under C++17, and stop at the guard under C++14"
