#pragma once
// The settings page's audio section: the editor's song aids (what stands behind the note
// timeline, the metronome, keeping the pitch at other music speeds) and the output latency
// calibration: ticks play, a circle flashes the latency later, and the charter either taps along
// or moves the slider until tick and flash agree. The latency is kept per audio device.
#include <string>
#include <vector>

#include "play/skin.h"

namespace shell {

class AudioPage {
 public:
  AudioPage();
  void gui(double dt);

  // Calibration (also driven by tests).
  void start();
  void stop();
  bool running() const { return running_; }
  void tap();
  // Ticks due in the next moments go to the mixer; called every frame while running.
  void schedule();
  // The taps' median delay behind their ticks (ms), once there are enough taps; else below 0.
  double measured_ms() const;
  std::string device() const;
  double latency_ms() const;
  void set_latency_ms(double ms);
  bool flashing() const;  // the circle is lit now

  static constexpr double kPeriod = 0.6;  // seconds between ticks
  static constexpr int kFirstTapsSkipped = 2;

 private:
  bool running_ = false;
  double start_ = 0;
  int scheduled_ = 0;
  std::vector<double> ticks_, taps_;
  play::SoundClip beat_, bar_;
};

}  // namespace shell
