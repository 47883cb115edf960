#!/usr/bin/env bash
# Installs what building, testing and running Brakolin needs, and nothing when all is there.
# With --desktop, also what scripts/desktop-look.sh needs to drive the window on a virtual X
# server: Xvfb, xdotool, xclip, ImageMagick, and Qt's GTK theme with a dark GTK theme to try.
# With --bench, also what the benchmarks need: the peers of bench/compare.py (the RapidJSON headers
# for bench/rapidjson-pretty, jq) and the tools that time and profile (hyperfine, perf, valgrind).
# With --windows, also what the Windows build of the engine and the command needs: the mingw-w64
# cross compiler, wine64 to run its tests, and a deb-src line beside each deb one so that the
# sources of PCRE2 can be fetched (scripts/test.sh builds them into build-windows/).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  libxcb1-dev  # the paste reads the X selection by a connection of its own
  fonts-noto-core fonts-noto-color-emoji  # the scripts and emoji the editor tests draw
  clang libclang-rt-14-dev
  time tzdata
  xvfb dbus at-spi2-core  # a desktop session for the screen-reader test
  librsvg2-bin dpkg-dev lintian desktop-file-utils appstream file man-db
)
for arg in "$@"; do
  case $arg in
    --desktop) packages+=(xvfb x11-utils xdotool xclip imagemagick qt6-gtk-platformtheme gnome-themes-extra) ;;
    --bench) packages+=(rapidjson-dev jq hyperfine linux-perf valgrind) ;;
    --windows) windows=1; packages+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev) ;;
    *) echo "usage: $0 [--desktop] [--bench] [--windows]" >&2; exit 2 ;;
  esac
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Others may be installing at the same moment: wait for the lock rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=600)

# The source lines for PCRE2: the same archives as the binary ones, in a file of their own.
if [ "${windows:-0}" = 1 ]; then
  src_list=/etc/apt/sources.list.d/brakolin-deb-src.sources
  if [ ! -e "$src_list" ] && ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    {
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        # Only the stanzas of Debian's own binary archives, each made a source one.
        awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /debian-archive-keyring|\/debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
      done
    } | $sudo tee "$src_list" >/dev/null
    if [ -e /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
      sed -nE 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/brakolin-deb-src.list >/dev/null
    fi
    [ -s "$src_list" ] || $sudo rm -f "$src_list"
    src_added=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  # New source lines still need their index.
  if [ "${src_added:-0}" = 1 ]; then
    $sudo "${apt[@]}" update -qq
  fi
  exit 0
fi

echo "Installing: ${missing[*]}"
$sudo "${apt[@]}" update -qq
$sudo "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
