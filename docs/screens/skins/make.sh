#!/usr/bin/env bash
# Redraws docs/skins.png: a throw-away data directory, a demo skin archive in the storage root,
# then a headless script that imports it on the skin page and uses it (1280x720).
# Usage: bash docs/screens/skins/make.sh [path/to/orvalith]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
bin="${1:-$repo/build/orvalith}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root" "$work/data"
python3 "$here/make_skin.py" "$work/root/neon.zip"
sed -e "s#@OUT@#$repo/docs#g" "$here/skins.txt" >"$work/skins.txt"
SDL_AUDIODRIVER=dummy "$bin" --data-dir "$work/data" --storage-root "$work/root" --size 1280x720 \
  --library --script "$work/skins.txt"
echo "screenshot written to $repo/docs/skins.png"
