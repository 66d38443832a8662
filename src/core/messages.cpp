/*
 * Keeps a newest-first list of messages, giving each a serial, a colour chosen by type and a
 * lifetime, and works out where panels stacked in that same order sit.
 */
#include "core/messages.h"

#include <cstdio>

#include "core/settings.h"

core::DebugLayerService DebugLayer;

namespace core {

std::uint32_t DebugLayerService::color_for(const std::string& type) {
  if (type == "warn") return 0xffff00;
  if (type == "error") return 0xff4500;
  return 0xffffff;
}

const Message& DebugLayerService::add_text(const std::string& text, const std::string& type) {
  Message m;
  m.serial = next_serial_++;
  m.text = text;
  m.type = type;
  m.color = color_for(type);
  m.life = Option.get_number("general", "debug_info_fade_time", 5.0);
  all.push_front(std::move(m));
  // Reads text and type rather than m, whose strings have been moved into the list.
  if (echo_to_stderr)
    std::fprintf(stderr, "%s%s\n", type.empty() ? "" : (type + ": ").c_str(), text.c_str());
  return all.front();
}

void DebugLayerService::reset() {
  all.clear();
  next_serial_ = 1;
  echo_to_stderr = false;
}

std::vector<double> DebugLayerService::stack_positions(const std::vector<double>& heights) {
  std::vector<double> ys;
  ys.reserve(heights.size());
  // Heights 30 and 40 give 5 and 55; a third panel would start at 115.
  double y = 5.0;
  for (double h : heights) {
    ys.push_back(y);
    y += h + 20.0;
  }
  return ys;
}

}  // namespace core
