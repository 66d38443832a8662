#!/usr/bin/env bash
# Redraws the line, chart-info and tempo sections of the property panel and the line manager in
# this folder: the demo chart (a copy) opened with `orvalith edit`, each section chosen by
# tapping the panel's section chooser, the line manager opened from the left panel and a line
# chosen in its tree; at 1280x720 and at a phone's 2400x1080.
# Usage: bash docs/editor/lines.sh [path/to/orvalith]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
bin="${1:-$repo/build/orvalith}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
run() {  # run SCRIPT SIZE [DPI]
  rm -rf "$work/chart" && cp -r "$repo/assets/charts/testchart" "$work/chart"
  mkdir -p "$work/cfg"
  printf '[general]\ndebug_info_fade_time=0.5\n' >"$work/cfg/options.cfg"
  sed -e "s#@OUT@#$here#g" "$here/$1" >"$work/script.txt"
  SDL_AUDIODRIVER=dummy "$bin" edit "$work/chart" --config-dir "$work/cfg" --size "$2" \
    ${3:+--dpi "$3"} --script "$work/script.txt"
}
run lines_tour.txt 1280x720
run lines_tour_2400x1080.txt 2400x1080 420
