#pragma once
// The yardstick for reading a chart: a simdjson on-demand walk that touches every value, summed
// so nothing can be skipped. Shared by bench_chart and the simdjson_walk program.
#include <simdjson.h>

namespace bench {

inline double walk(simdjson::ondemand::value v) {
  using simdjson::ondemand::json_type;
  double s = 0;
  switch (v.type().value()) {
    case json_type::array:
      for (auto x : v.get_array()) s += walk(x.value());
      break;
    case json_type::object:
      for (auto f : v.get_object()) {
        s += static_cast<double>(f.unescaped_key().value().size());
        s += walk(f.value());
      }
      break;
    case json_type::number:
      s += v.get_double().value();
      break;
    case json_type::string:
      s += static_cast<double>(v.get_string().value().size());
      break;
    case json_type::boolean:
      s += v.get_bool().value() ? 1 : 0;
      break;
    case json_type::null:
      break;
  }
  return s;
}

}  // namespace bench
