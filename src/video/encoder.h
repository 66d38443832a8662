#pragma once
// H.264 and AAC into an MP4 through FFmpeg's libraries, written to a temporary file beside the
// target and renamed over it by finish(), so a killed or failed export leaves no half file under
// the final name. Frames come as 32-bit BGRA pictures (an SDL ARGB8888 surface), sound as
// interleaved stereo float.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace video {

struct EncodeSettings {
  int width = 1920;
  int height = 1080;
  int fps = 60;
  int crf = 20;            // x264's quality scale: lower is better, 0 lossless, 51 worst
  int audio_rate = 48000;  // 0: no sound track
  std::string preset = "veryfast";
};

// The H.264 encoder this machine has: libx264 when FFmpeg was built with it, else the first
// H.264 encoder FFmpeg lists. Empty when there is none.
std::string h264_encoder_name();

class Encoder {
 public:
  Encoder();
  ~Encoder();  // an unfinished file is removed
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // False with a Chinese *error: the folder cannot be written, or the encoder refuses the
  // settings (an odd size, say).
  bool open(const std::string& target, const EncodeSettings& settings, std::string* error);
  // The next frame; pitch in bytes.
  bool add_video(const std::uint8_t* bgra, int pitch);
  bool add_audio(const float* interleaved, int frames);
  // Drains the encoders, writes the index and renames the file into place.
  bool finish(std::string* error);
  // Drops the file unwritten.
  void abandon();
  const std::string& error() const { return error_; }
  const std::string& encoder_name() const { return codec_name_; }
  std::int64_t frames() const { return frames_; }

 private:
  struct State;
  bool fail(const std::string& why);
  bool write_packets(int stream);
  bool encode_audio_block(int samples);
  std::unique_ptr<State> s_;
  std::string error_;
  std::string codec_name_;
  std::int64_t frames_ = 0;
};

// An Encoder on a thread of its own: the caller hands frames over and goes on drawing the next.
// At most `depth` pictures wait; push_video blocks (wait=true) or refuses while that many do.
class EncodeWorker {
 public:
  explicit EncodeWorker(int depth = 6);
  ~EncodeWorker();  // stops; an unfinished file is removed

  bool open(const std::string& target, const EncodeSettings& settings, std::string* error);
  // A picture buffer to fill and push (recycled); width*height*4 bytes, pitch width*4.
  std::vector<std::uint8_t> take_buffer();
  bool can_push() const;
  // False once the encoder failed (error() says why).
  bool push_video(std::vector<std::uint8_t> bgra, bool wait = true);
  bool push_audio(const float* interleaved, int frames);
  // Waits for the queue to drain, then finishes the file.
  bool finish(std::string* error);
  // Stops at once; the temporary goes.
  void cancel();
  std::int64_t frames_encoded() const;
  std::string error() const;
  const std::string& encoder_name() const { return name_; }

 private:
  struct Item {
    bool audio = false;
    std::vector<std::uint8_t> pixels;
    std::vector<float> samples;
  };
  void run();

  Encoder enc_;
  std::string name_;
  int depth_;
  int pitch_ = 0;
  size_t picture_bytes_ = 0;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  std::vector<std::vector<std::uint8_t>> spare_;
  int pictures_waiting_ = 0;
  bool stop_ = false, failed_ = false, busy_ = false;
  std::string error_;
  std::int64_t encoded_ = 0;
  std::thread thread_;
};

}  // namespace video
