#!/bin/sh
# Follows the README's "Using the installed library" steps with a scratch
# prefix: configure a build tree for the prefix, build, install, compile the
# README's first graph through pkg-config alone and run it, the installed
# programs, and the README's Python runs on the installed modules, with no
# library path in the environment. The build and the programs use $CC and
# $CXX where set (else the system's cc and c++), as a user's would.
#   install_test.sh <source-dir> <work-dir> <sanitizer or "">
set -eu
src="$1"
work="$2"
sanitize="${3:-}"
cxx="${CXX:-c++}"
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

# The language standard is the user's: no installed pkg-config file sets
# one, neither in its own text nor through what it requires.
for pc in "$libdir"/pkgconfig/*.pc; do
  name=$(basename "$pc" .pc)
  if grep -q -- '-std=' "$pc" || pkg-config --cflags "$name" | grep -q -- '-std='; then
    echo "$name.pc sets the language standard: $(pkg-config --cflags "$name")"
    exit 1
  fi
done
echo "no installed pkg-config file sets the language standard"
# The program is the README's first graph, so the README stays true.
readme="$src/README.md"
sed -n '/^```c++$/,/^```$/p' "$readme" | sed '1d;$d' >"$work/app.cc"
test -s "$work/app.cc" || { echo "no example program in $readme"; exit 1; }
"$cxx" -std=c++17 $extra_flags -o "$work/app" "$work/app.cc" $(pkg-config --cflags --libs sigmill-core)
env -u LD_LIBRARY_PATH HOME="$work" "$work/app"
echo "the first graph built against the installed tree and ran"

# Installed programs find their libraries without any environment help, and
# report the prefix the build was configured with.
facts=$(env -u LD_LIBRARY_PATH "$prefix/bin/sigmill-config-info" --prefix --prefsdir)
test "$facts" = "$prefix
$prefix/etc/sigmill/conf.d" || { echo "unexpected sigmill-config-info output: $facts"; exit 1; }
echo "installed sigmill-config-info ran and names its prefix"

# The Python modules, when built, are where the README's PYTHONPATH line
# says (read with the README's prefix replaced by the scratch one), and the
# README's typical Python run and the demo script run against them alone.
if [ -n "$(find "$prefix" -name '_sigmill_core_hier*.so')" ]; then
  site=$(sed -n 's|^    PYTHONPATH=/opt/sigmill/\([^ ]*\) python3 .*|\1|p' "$readme")
  test -n "$site" || { echo "no PYTHONPATH line for the installed modules in $readme"; exit 1; }
  test -d "$prefix/$site" || { echo "the README's PYTHONPATH folder $site is not installed"; exit 1; }
  # The interpreter the modules were built for.
  python=$(sed -n 's/^SX_PYTHON:FILEPATH=//p' "$work/build/CMakeCache.txt")
  "$python" "$src/sigmill-core/src/tests/install/readme_python_run.py" "$src" "$prefix/$site" \
    "$work/python"
else
  echo "no Python modules installed: the Python runs skipped"
fi

# Only the public headers are installed, and each compiles alone with the
# pkg-config flags of its library.
"$src/sigmill-core/src/tests/install/headers_alone.sh" "$prefix" "$work/build/public-headers" 4

# A program on the Qt module's display classes (Qwt plots underneath) builds
# through pkg-config alone and runs.
if [ -f "$libdir/pkgconfig/sigmill-qtgui.pc" ]; then
  cat >"$work/qt_app.cc" <<'QT'
#include <ConstellationDisplayPlot.h>
#include <SpectrumGUIClass.h>
#include <WaterfallDisplayPlot.h>

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    WaterfallDisplayPlot waterfall(nullptr);
    ConstellationDisplayPlot constellation(nullptr);
    constellation.setAxisTitle(QwtPlot::xBottom, "I");
    SpectrumGUIClass gui(1024, 1024, 0.0, -1.0, 1.0);
    return 0;
}
QT
  "$cxx" -std=c++17 $extra_flags -o "$work/qt_app" "$work/qt_app.cc" \
    $(pkg-config --cflags --libs sigmill-qtgui)
  mkdir -m 700 "$work/runtime"
  env -u LD_LIBRARY_PATH HOME="$work" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$work/qt_app"
  echo "a program on the Qt display classes built against the installed tree and ran"
fi

# The README lists every installed program, one a line, and no other; a
# program whose line names a module ("(with `sigmill-audio`)") is installed
# only when that module was built.
awk '/^Installed programs, into `bin\/`:$/ { f = 1; next }
     f && /^- `/ { print; seen = 1; next }
     f && seen { exit }' "$readme" |
  sed -n 's/^- `\([^`]*\)`.*/\1/p' | sort >"$work/listed-programs"
test -s "$work/listed-programs" || { echo "no list of installed programs in $readme"; exit 1; }
ls "$prefix/bin" | sort >"$work/installed-programs"
unlisted=$(comm -13 "$work/listed-programs" "$work/installed-programs")
test -z "$unlisted" || { echo "installed but not in the README's list:" $unlisted; exit 1; }
for p in $(comm -23 "$work/listed-programs" "$work/installed-programs"); do
  module=$(sed -n "s/^- \`$p\` (with \`\([^\`]*\)\`).*/\1/p" "$readme")
  if [ -z "$module" ] || [ -f "$libdir/pkgconfig/$module.pc" ]; then
    echo "listed in the README but not installed: $p"
    exit 1
  fi
done
echo "the README lists the $(wc -l <"$work/installed-programs") installed programs"
