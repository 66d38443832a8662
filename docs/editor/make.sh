#!/usr/bin/env bash
# Redraws the editor panels' screenshots in this folder: the demo chart opened in the editor at
# 1280x720, at a phone's 2400x1080 and held upright (1080x2400), with each panel and section
# opened by tapping its controls (tests/editor/panels_gui_test.cpp drives the frame loop headless).
# Usage: bash docs/editor/make.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
ORVALITH_PANEL_SHOTS="$here" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen \
  "$build/tests/test_editor" --gtest_filter='Sizes/PanelsGui.*'
