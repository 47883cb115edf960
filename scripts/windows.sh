#!/usr/bin/env bash
# Cross-builds the engine, the command and the engine's tests for 64-bit Windows into
# build-windows/, with Debian's mingw-w64, and prepares wine to run them there:
#   - PCRE2 from Debian's source package and GoogleTest from /usr/src/googletest, built statically
#     with the same toolchain into build-windows/deps/ (not the system);
#   - a wine prefix in build-windows/wine/, made once, headless.
# Usage: scripts/windows.sh [NATIVE]: with the native command NATIVE, the tests compare the
# .exe's output with its own. The environment the tests need under wine is written to
# build-windows/wine-env.sh, for scripts/test.sh's windows stage to source.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
prefix=$deps/prefix
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$root/cmake/mingw-w64.cmake
native=${1:-}
mkdir -p "$deps"

# PCRE2 16-bit with JIT, static. The newest source version the archives hold comes first; a
# security update's sources are not always there, the release's are.
if [ ! -e "$prefix/lib/libpcre2-16.a" ]; then
  rm -rf "$deps/src" "$deps/pcre2"
  mkdir -p "$deps/src"
  fetched=""
  for version in "" $(apt-cache showsrc pcre2 | sed -n 's/^Version: //p' | sort -rV); do
    if (cd "$deps/src" && apt-get source -qq pcre2${version:+=$version} >/dev/null 2>&1); then
      fetched=1
      break
    fi
  done
  if [ -z "$fetched" ]; then
    echo "cannot fetch the sources of pcre2 (run scripts/install-deps.sh --windows)" >&2
    exit 1
  fi
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'pcre2-*' | head -n 1)
  cmake -S "$src" -B "$deps/pcre2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF >/dev/null
  cmake --build "$deps/pcre2" -j"$jobs" --target install >/dev/null
  # This version's CMake build leaves out of the .pc file that the library is static; without
  # PCRE2_STATIC the header declares every function as imported from a DLL.
  sed -i '/^Cflags:/{/PCRE2_STATIC/!s/$/ -DPCRE2_STATIC/}' "$prefix/lib/pkgconfig/libpcre2-16.pc"
fi

# GoogleTest, from the sources Debian ships with libgtest-dev.
if [ ! -e "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$deps/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/gtest" -j"$jobs" --target install >/dev/null
fi

# Wine without a display, as root, in a prefix of its own; made once (it takes some seconds).
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1 || true
  "$(dirname "$wine")/wineserver" -w || true
fi

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBRAKOLIN_WINDOWS_DEPS="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
  -DBRAKOLIN_BUILD_TESTS=ON -DBRAKOLIN_BUILD_APP=OFF -DBRAKOLIN_BUILD_BENCH=OFF -DBRAKOLIN_BUILD_FUZZ=OFF \
  -DBRAKOLIN_ICONS=OFF -DBRAKOLIN_NATIVE_FORMAT="$native" >/dev/null
cmake --build "$out" -j"$jobs"

# Static: nothing but the system's own DLLs.
imports=$(x86_64-w64-mingw32-objdump -p "$out/cli/brakolin-format.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
  case $dll in
    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | ucrtbase.dll | api-ms-win-*) ;;
    *) echo "brakolin-format.exe needs $dll beside it" >&2; exit 1 ;;
  esac
done

cat >"$out/wine-env.sh" <<ENV
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES' BRAKOLIN_WINE='$wine'
unset DISPLAY WAYLAND_DISPLAY
ENV
