#!/usr/bin/env bash
# Our whole commands beside their yardsticks on one generated chart, run in turn (A B A B ...)
# so machine drift hits both alike. Prints median seconds, peak memory and the ratios.
#   bash bench/yardsticks.sh [BUILD_DIR] [RUNS]
# Needs a normal build (gen_chart, simdjson_walk, orvalith, bench_chart) and jq, GNU time.
set -euo pipefail
build="${1:-build}"
runs="${2:-5}"
for b in orvalith bench/gen_chart bench/simdjson_walk bench/bench_chart; do
  [ -x "$build/$b" ] || { echo "yardsticks: $build/$b missing; build first" >&2; exit 2; }
done
command -v jq >/dev/null || { echo "yardsticks: jq missing" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "yardsticks: GNU time (/usr/bin/time) missing" >&2; exit 2; }

work="$(mktemp -d /tmp/orvalith_yardsticks.XXXXXX)"
trap 'rm -rf "$work"' EXIT
chart="$work/chart"
"$build/bench/gen_chart" "$chart" >/dev/null
"$build/orvalith" resave "$chart" >/dev/null  # the tab-indented form charts are saved in
"$build/orvalith" convert nvo-to-rpe "$chart" --out "$work/rpe.json" >/dev/null 2>&1
size=$(stat -c %s "$chart/chart.json")
rpe_size=$(stat -c %s "$work/rpe.json")
echo "chart: $size bytes of tab-indented JSON; RPE form $rpe_size bytes"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# one timed run: prints "wall_seconds peak_kb". Each starts once what the run before wrote is on
# disk (untimed): jq's 117 MB are still going out when the next command starts, and would slow
# whatever that command writes and flushes.
timed() { sync; /usr/bin/time -f '%e %M' -o "$work/t" "$@" >/dev/null 2>"$work/err" || {
  cat "$work/err" >&2; echo "yardsticks: failed: $*" >&2; exit 1; }; cat "$work/t"; }

pair() {  # name, then A and B as two strings run through sh -c
  local name="$1" a="$2" b="$3"
  timed sh -c "$a" >/dev/null; timed sh -c "$b" >/dev/null  # warm-up
  : >"$work/$name.a"; : >"$work/$name.b"
  for _ in $(seq "$runs"); do
    timed sh -c "$a" >>"$work/$name.a"
    timed sh -c "$b" >>"$work/$name.b"
  done
}

O="$build/orvalith"
pair state "'$O' state '$chart' --at 100" "'$build/bench/simdjson_walk' '$chart/chart.json'"
cp -r "$chart" "$work/resaved"
pair resave "'$O' resave '$work/resaved'" "jq -S --tab . '$chart/chart.json' > '$work/jq.json'"
pair convert "'$O' convert rpe-to-nvo '$work/rpe.json' --out '$work/conv' && rm -rf '$work/conv'" "true"

python3 - "$work" "$size" "$rpe_size" <<'PY'
import statistics, sys
work, size, rpe = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def load(n):
    rows = [l.split() for l in open(f"{work}/{n}") if l.strip()]
    return [float(r[0]) for r in rows], [int(r[1]) * 1024 for r in rows]
def med(x): return statistics.median(x)
sa, ma = load("state.a"); sb, mb = load("state.b")
ra, rma = load("resave.a"); rb, _ = load("resave.b")
ca, cma = load("convert.a")
print(f"state --at 100     {med(sa):7.3f} s   simdjson walk {med(sb):7.3f} s   ratio {med([a/b for a,b in zip(sa,sb)]):.2f}x  (target <= 2x)")
print(f"resave             {med(ra):7.3f} s   jq -S --tab   {med(rb):7.3f} s   jq/ours {med([b/a for a,b in zip(ra,rb)]):.2f}x faster  (target >= 10x)")
print(f"peak memory, state {med(ma)/1e6:7.1f} MB = {med(ma)/size:.2f}x the file  (target <= 2.5x)")
print(f"peak memory, resave {med(rma)/1e6:6.1f} MB = {med(rma)/size:.2f}x the file")
print(f"convert rpe-to-nvo {med(ca):7.3f} s   peak {med(cma)/1e6:.1f} MB = {med(cma)/rpe:.2f}x the RPE file  (target <= 2x)")
PY

echo "load average after the commands: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "frame, seek and held memory (in-process):"
ORVALITH_BENCH_CHART="$chart" "$build/bench/bench_chart" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'median|held|BM_' | grep -v '_mean\|_stddev\|_cv' || true
