#!/usr/bin/env bash
# Installs what building, testing and running Brakolin needs, and nothing when all is there.
# With --desktop, also what scripts/desktop-look.sh needs to drive the window on a virtual X
# server: Xvfb, xdotool, xclip, ImageMagick, and Qt's GTK theme with a dark GTK theme to try.
# With --bench, also what the benchmarks need: the peers of bench/compare.py (the RapidJSON headers
# for bench/rapidjson-pretty, jq) and the tools that time and profile (hyperfine, perf, valgrind).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev
  fonts-noto-core fonts-noto-color-emoji  # the scripts and emoji the editor tests draw
  clang libclang-rt-14-dev
  time tzdata
  librsvg2-bin dpkg-dev lintian desktop-file-utils appstream file man-db
)
for arg in "$@"; do
  case $arg in
    --desktop) packages+=(xvfb x11-utils xdotool xclip imagemagick qt6-gtk-platformtheme gnome-themes-extra) ;;
    --bench) packages+=(rapidjson-dev jq hyperfine linux-perf valgrind) ;;
    *) echo "usage: $0 [--desktop] [--bench]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
