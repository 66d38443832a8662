#!/usr/bin/env bash
# Redraws the pictures of the song behind the note timeline: the demo chart in the editor a few
# seconds in, with its waveform, then (key W) its spectrum. 1280x720. Then the bars' switches
# (the bottom bar's 波形/频谱/无 button, 保持音高 and 节拍器 on the left panel's tool tab) at
# 1280x720, 2400x1080 and 1080x2400, from tests/editor/song_aids_gui_test.cpp.
# Usage: bash docs/screens/song_aids/make.sh [path/to/orvalith]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../.." && pwd)"
bin="${1:-$repo/build/orvalith}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg" "$work/root"
cp -r "$repo/assets/charts/testchart" "$work/chart"
printf '[general]\ndebug_info_fade_time=0.5\n\n[extra]\neditor_song_view=1\n' >"$work/cfg/options.cfg"
cat >"$work/script.txt" <<SCRIPT
wait 1
key Space
wait 3
key Space
frames 2
screenshot $here/editor_waveform.png
key W
frames 3
screenshot $here/editor_spectrum.png
SCRIPT
SDL_AUDIODRIVER=dummy "$bin" edit "$work/chart" --config-dir "$work/cfg" --storage-root "$work/root" \
  --data-dir "$work/data" --size 1280x720 --script "$work/script.txt"
ORVALITH_SONG_AID_SHOTS="$here" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen \
  "$(dirname "$bin")/tests/test_editor" --gtest_filter='Sizes/SongAidsGui.*'
