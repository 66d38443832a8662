#!/usr/bin/env bash
# Redraws the shell's screenshots in this folder: a throw-away data directory with a few copies
# of the demo chart, then headless scripts that tap through the screens (1280x720).
# Usage: bash docs/screens/shell/make.sh [path/to/orvalith]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
bin="${1:-$repo/build/orvalith}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/music" "$work/root/pictures" "$work/data/charts"
demo="$repo/assets/charts/testchart"
cp "$demo/testchart.ogg" "$work/root/music/"
cp "$demo/testchart.png" "$work/root/pictures/illustration.png"
for entry in "星之轨迹:a1" "Night Drive 2:a2" "Night Drive 10:a3"; do
  name="${entry%%:*}" id="${entry##*:}"
  cp -r "$demo" "$work/data/charts/$id"
  python3 - "$work/data/charts/$id/data.json" "$name" <<'PY'
import json, sys
p, name = sys.argv[1], sys.argv[2]
d = json.load(open(p, encoding="utf-8"))
d.update(name=name, charter="示例谱师")
json.dump(d, open(p, "w", encoding="utf-8"), ensure_ascii=False, indent="\t")
PY
done
run() {  # run SCRIPT [--library]
  sed -e "s#@OUT@#$here#g" -e "s#@ROOT@#$work/root#g" "$here/$1" >"$work/$1"
  SDL_AUDIODRIVER=dummy "$bin" --data-dir "$work/data" --storage-root "$work/root" --size 1280x720 \
    "${@:2}" --script "$work/$1"
}
run startup.txt
run library.txt --library
run pages.txt --library
echo "screenshots written to $here"
