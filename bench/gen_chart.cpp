// gen_chart DIR [LINES] [EVENTS_PER_CHANNEL] [NOTES_PER_LINE]: writes a synthetic chart folder.
#include <cstdio>
#include <cstdlib>

#include "chart_gen.h"

// Turns the command line into GenOptions, writes the folder and prints the chart's size; sizes
// left out keep their defaults, and bad usage returns 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_chart DIR [LINES] [EVENTS_PER_CHANNEL] [NOTES_PER_LINE]\n");
    return 2;
  }
  bench::GenOptions o;
  // atoi reads text that isn't a number as 0, which passes the check below.
  if (argc > 2) o.lines = std::atoi(argv[2]);
  if (argc > 3) o.events_per_channel = std::atoi(argv[3]);
  if (argc > 4) o.notes_per_line = std::atoi(argv[4]);
  if (o.lines < 0 || o.events_per_channel < 0 || o.notes_per_line < 0) {
    std::fprintf(stderr, "gen_chart: sizes must not be negative\n");
    return 2;
  }
  std::size_t bytes = bench::ChartGen(o).write_folder(argv[1]);
  std::printf("wrote %s/chart.json: %.1f MB\n", argv[1], bytes / 1e6);
  return 0;
}
