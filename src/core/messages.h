#pragma once
// The message list (`DebugLayer`) as data: the screens draw it and animate it. Newest first.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace core {

struct Message {
  std::uint64_t serial;  // unique per message
  std::string text;
  std::string type;     // "", "warn", "error"
  std::uint32_t color;  // 0xRRGGBB: white, #ffff00, #ff4500
  double life;          // seconds the bar takes to fill (debug_info_fade_time when added)
  double age = 0.0;     // seconds since it was added; the screen advances it
  bool dismissed = false;
};

class DebugLayerService {
 public:
  // Adds at the front; life read from Option at this moment. Also echoed to stderr when
  // echo_to_stderr is set (headless commands).
  const Message& add_text(const std::string& text, const std::string& type = "");
  void reset();
  static std::uint32_t color_for(const std::string& type);

  // Target y of each panel, newest first: the newest at 5, each next one below the one before by
  // that one's height + 20.
  static std::vector<double> stack_positions(const std::vector<double>& heights);

  std::deque<Message> all;  // newest first
  bool echo_to_stderr = false;

 private:
  std::uint64_t next_serial_ = 1;
};

}  // namespace core

extern core::DebugLayerService DebugLayer;
