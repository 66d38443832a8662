#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer into build-tsan and runs the ones whose code runs on more
# than one thread: chart open/save on several threads and resave, the recovery writer, the
# library's picture worker, the song analysis and tempo-finder workers, the mixer's clock thread,
# image decoding workers, the video encoder and raster threads, and the frame's helper threads.
#   bash scripts/tsan.sh [JOBS]
# A race report fails the run (halt_on_error). Races inside third-party libraries we cannot fix are
# listed in scripts/tsan.supp with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-8}"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALITH_TSAN=ON "${launcher[@]}" >/dev/null
cmake --build build-tsan -j"$jobs" --target orvalith test_core test_editor test_shell test_platform \
  test_video test_app

tests=(
  '^Files\.'                       # chart files read and written on 1, 2 and 4 threads
  '^RecoveryTest\.'                # the recovery copy's writer thread
  '^RecoveryEditTest\.'
  '^RecoveryGui\.'
  'SongAidsGui\.'                  # waveform and spectrum built on a worker
  '^TempoFinderPanel\.'            # tempo found on a worker
  '^ShellGui\.IllustrationsArrive' # the library's picture worker
  '^ShellGui\.VideoExport'
  '^Worker\.'
  '^Images\.Workers'
  'DeferredCallsRunAfterTheFrameAndComeFromAnyThread'
  '^Mixer\.'                       # the silent output's clock thread
  '^AudioOutput\.'
  '^RenderVideo\.'                 # encoder and raster threads
  '^StateCmd\.'                    # resave and state as whole commands
  '^FrameWorkers\.'                # lines of a big chart updated on helper threads
  '^Scene\.LinesSharedOut'
)
regex="$(IFS='|'; echo "${tests[*]}")"
# die_after_fork=0: the kill tests fork the test process, whose worker threads are then running,
# and the child starts threads of its own; it only writes files and is killed.
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
(cd build-tsan && ctest --output-on-failure -j"$jobs" -R "$regex")
