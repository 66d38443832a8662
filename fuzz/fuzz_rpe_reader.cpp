// Any bytes as an RPE chart file: parse, convert to ours and back, write both. Must not crash,
// and what we write must always parse again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/chart_converter.h"

using core::ChartConverter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = ChartConverter::parse(text, nullptr);
  if (!doc) return 0;
  ChartConverter::rpe_chart_problem(*doc);
  core::ConversionReport report;
  core::Json own = ChartConverter::chart_rpe_to_nvo(*doc, &report);
  std::string own_text = ChartConverter::dump(own);
  if (!ChartConverter::parse(own_text, nullptr)) std::abort();
  core::Json rpe =
      ChartConverter::chart_nvo_to_rpe(own, ChartConverter::info_nvo_to_rpe({}, {}), &report);
  if (!ChartConverter::parse(ChartConverter::dump(rpe), nullptr)) std::abort();
  // The same bytes read as one of our charts.
  ChartConverter::dump(ChartConverter::chart_nvo_to_rpe(*doc, {}, &report));
  return 0;
}
