// Yardstick for opening a chart: a simdjson on-demand walk that touches every value of a JSON
// file and prints a checksum, so nothing can be skipped. `bench/yardsticks.sh` times our
// commands against it.
#include <simdjson.h>

#include <cstdio>
#include <string_view>

#include "json_walk.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: simdjson_walk FILE.json\n");
    return 2;
  }
  simdjson::padded_string text;
  if (simdjson::padded_string::load(argv[1]).get(text)) {
    std::fprintf(stderr, "simdjson_walk: cannot read %s\n", argv[1]);
    return 1;
  }
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc = parser.iterate(text);
  double sum = 0;
  try {
    sum = bench::walk(doc.get_value().value());
  } catch (const simdjson::simdjson_error& e) {
    std::fprintf(stderr, "simdjson_walk: %s\n", e.what());
    return 1;
  }
  std::printf("%.6g\n", sum);
  return 0;
}
