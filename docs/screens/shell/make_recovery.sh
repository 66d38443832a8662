#!/usr/bin/env bash
# Redraws recover_tip.png (编辑 on a chart that holds a copy of unsaved edits) and
# versions_popup.png (更多 → 历史版本 with a saved version and a damaged copy) at 1280x720.
# Usage: bash docs/screens/shell/make_recovery.sh [path/to/orvalith]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
bin="${1:-$repo/build/orvalith}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chart="$work/data/charts/testchart"
mkdir -p "$work/data/charts" "$work/cfg" "$work/root"
cp -r "$repo/assets/charts/testchart" "$chart"
printf '[general]\ndebug_info_fade_time=0.5\n' >"$work/cfg/options.cfg"
# A copy that keeps every line whole, one note added: what a killed editor leaves.
python3 - "$chart" <<'PY'
import json, os, sys
d = sys.argv[1] + "/"
info = json.load(open(d + "data.json"))
chart = json.load(open(d + info["chart"]))
lines = chart["lines_list"]
lines[0]["notes"].append(dict(lines[0]["notes"][0], position_x=300.0))
os.makedirs(d + ".orvalith-keep", exist_ok=True)
json.dump({"base": None, "bpm_list": chart["bpm_list"], "changed": 1, "chart": info["chart"],
           "editor": {"editing": 0.0, "group": "Default", "last_edit": "Unknow"}, "format": 1,
           "info": info, "lines": lines, "written": "2026_12_30_12_40_05"},
          open(d + ".orvalith-keep/recovery.json", "w"))
PY
run() {  # run NAME: the script NAME.txt written by the caller
  SDL_AUDIODRIVER=dummy "$bin" --library --data-dir "$work/data" --config-dir "$work/cfg" \
    --storage-root "$work/root" --size 1280x720 --script "$work/$1.txt"
}
printf 'frames 3\ntap 894 265\nwait 1\nscreenshot %s/recover_tip.png\n' "$here" >"$work/tip.txt"
run tip
SDL_AUDIODRIVER=dummy "$bin" recover "$chart" --apply >/dev/null
echo '{"format":1' >"$chart/.orvalith-keep/discarded.json"
printf 'frames 3\ntap 1178 265\nframes 3\ntap 1100 500\nwait 1\nscreenshot %s/versions_popup.png\n' \
  "$here" >"$work/versions.txt"
run versions
