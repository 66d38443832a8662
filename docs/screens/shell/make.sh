#!/usr/bin/env bash
# Redraws the shell's screenshots in this folder: a throw-away data directory with a few copies
# of the demo chart, then headless scripts that tap through the screens (1280x720).
# Usage: bash docs/screens/shell/make.sh [path/to/orvalith]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
bin="${1:-$repo/build/orvalith}"
# A fixed place and fixed file dates: the paths and dates shown are part of the pictures, so the
# same script draws the same pictures on every run.
work=/tmp/orvalith-shell-screens
rm -rf "$work"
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
find "$work" -exec touch -h -d "2026-01-01 12:00:30" {} +
run() {  # run SCRIPT [--library]
  sed -e "s#@OUT@#$here#g" -e "s#@ROOT@#$work/root#g" "$here/$1" >"$work/$1"
  SDL_AUDIODRIVER=dummy "$bin" --data-dir "$work/data" --storage-root "$work/root" --size 1280x720 \
    "${@:2}" --script "$work/$1"
}
run startup.txt
run library.txt --library
run pages.txt --library
# The library and the new-chart page at a phone's sizes (upright and across, 420 dpi) and at 4:3.
for size in 1080x2400:420 2400x1080:420 1024x768:96; do
  wh="${size%%:*}" dpi="${size##*:}" w="${wh%%x*}"
  # The second tab's centre: five tabs share the width; the row is 48 dp tall at least.
  tab_x=$((w * 3 / 10)) tab_y=$((18 + (48 * dpi / 160 > 64 ? 48 * dpi / 160 : 64) / 2))
  printf 'frames 2\nwait 1.2\nscreenshot %s\ntap %s %s\nwait 0.4\nscreenshot %s\n' \
    "$here/library_$wh.png" "$tab_x" "$tab_y" "$here/new_chart_$wh.png" >"$work/size.txt"
  SDL_AUDIODRIVER=dummy "$bin" --data-dir "$work/data" --storage-root "$work/root" --size "$wh" \
    --dpi "$dpi" --library --script "$work/size.txt"
done
echo "screenshots written to $here"
