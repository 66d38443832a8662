#!/usr/bin/env bash
# Installs the Debian packages the build needs. As root it installs what is missing;
# as another user it prints the apt-get line to run and fails if anything is missing.
set -euo pipefail
PKGS=(build-essential cmake pkg-config git python3
  libsdl2-dev libsdl2-image-dev libimgui-dev libfreetype-dev libfontconfig-dev fonts-noto-cjk
  libsndfile1-dev libsoxr-dev libzip-dev nlohmann-json3-dev libmuparser-dev libsimdjson-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev jq zip unzip
  sndfile-programs
  # the editor's song aids: time-stretching, spectrum, tempo and onsets
  librubberband-dev libfftw3-dev libaubio-dev
  # video export
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; install them as root with:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
