#!/usr/bin/env bash
# Builds the Debian package of Brakolin (installs missing packages first) and prints its path:
# build-package/brakolin_VERSION_ARCH.deb, or under BRAKOLIN_PACKAGE_DIR when that is set.
# The binaries get the compiler and linker hardening flags of Debian's own packages.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=${BRAKOLIN_PACKAGE_DIR:-build-package}
jobs=$(nproc 2>/dev/null || echo 2)
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DBRAKOLIN_BUILD_APP=ON -DBRAKOLIN_ICONS=ON -DBRAKOLIN_PACKAGE_CHECKS=ON \
  -DBRAKOLIN_BUILD_TESTS=OFF -DBRAKOLIN_BUILD_BENCH=OFF -DBRAKOLIN_BUILD_FUZZ=OFF >/dev/null
cmake --build "$dir" -j"$jobs"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/brakolin_*.deb
