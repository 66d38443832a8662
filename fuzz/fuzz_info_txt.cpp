// Any bytes as info.txt: parse, build data.json and .editor from it, write info.txt back.
// A map written by us must read back to the same pairs.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chart_converter.h"

using core::ChartConverter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  core::InfoMap map = ChartConverter::parse_info_txt(text);
  core::Json d = ChartConverter::data_rpe_to_nvo(map, core::Json::object());
  core::Json e = ChartConverter::editor_data_to_nvo(map);
  ChartConverter::dump(d);
  ChartConverter::dump(e);
  core::InfoList list = ChartConverter::info_nvo_to_rpe(d, e);
  core::InfoMap back = ChartConverter::parse_info_txt(ChartConverter::get_info_txt(list));
  for (const auto& [k, v] : list) {
    // Values that hold a line break or carriage return cannot survive a line-based format.
    if (v.find_first_of("\r\n") != std::string::npos) continue;
    auto it = back.find(k);
    if (it == back.end() || it->second != v) std::abort();
  }
  return 0;
}
