#pragma once
// Terminal side of the package commands: messages, reports and progress on stdout/stderr.
#include <cstdio>
#include <string>

#include "core/chart_converter.h"
#include "packages/packages.h"

namespace app {

// Errors go to stderr, everything else to stdout.
inline packages::MessageSink terminal_sink() {
  return [](const std::string& text, const std::string& type) {
    if (type == "error")
      std::fprintf(stderr, "error: %s\n", text.c_str());
    else
      std::printf("%s%s\n", type.empty() ? "" : (type + ": ").c_str(), text.c_str());
  };
}

inline packages::Progress terminal_progress() {
  return [](std::size_t done, std::size_t total) {
    if (total > 1) std::fprintf(stderr, "[%zu/%zu]\n", done, total);
  };
}

inline void print_report(const std::string& title, const core::ConversionReport& report) {
  if (report.empty()) return;
  std::printf("%s (%zu):\n", title.c_str(), report.lines().size());
  for (const auto& l : report.lines()) std::printf("  %s\n", l.c_str());
}

inline int usage_error(const char* usage, const std::string& why) {
  std::fprintf(stderr, "orvalith: %s\nusage: orvalith %s\n", why.c_str(), usage);
  return 2;
}

}  // namespace app
