#!/usr/bin/env bash
# Redraws the editor's screenshots in this folder: the library's 编辑 on the demo chart, a note
# tapped in, undo and redo, an event by two taps, 保存 and 退出 in the left panel, open again
# (1280x720), and the same edits by touch on a phone (2400x1080 at 420 dpi). Messages fade fast so
# they leave the controls free. The panels one by one are in docs/editor/.
# Usage: bash docs/screens/editor/make.sh [path/to/orvalith]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
bin="${1:-$repo/build/orvalith}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
run() {  # run SCRIPT SIZE [DPI]
  mkdir -p "$work/$1/cfg" "$work/$1/root"
  printf '[general]\ndebug_info_fade_time=0.5\n' >"$work/$1/cfg/options.cfg"
  sed -e "s#@OUT@#$here#g" "$here/$1" >"$work/$1/script.txt"
  SDL_AUDIODRIVER=dummy "$bin" --library --data-dir "$work/$1/data" --config-dir "$work/$1/cfg" \
    --storage-root "$work/$1/root" --size "$2" ${3:+--dpi "$3"} --script "$work/$1/script.txt"
}
run tour.txt 1280x720
run tour_2400x1080.txt 2400x1080 420
