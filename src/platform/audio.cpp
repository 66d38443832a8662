/*
 * Decodes sound files to stereo floats, mixes one song with short sounds, and sends the result to
 * a sound device, a silent timing thread, a WAV file or a clock driven by frames. Each of these
 * outputs pulls audio through Mixer::mix(), which moves the song on by plain copy, resampler or
 * pitch-keeping stretcher, adds the voices and limits the peaks. mix() may run on an audio thread,
 * so it shares mutex_ with the control calls, and the end of a song is only counted there for
 * poll() to report. content_pos_ is the song frame played so far and read_cursor_ the next to be
 * read; they differ while a converter holds input.
 */
#include "platform/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <rubberband/RubberBandStretcher.h>
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace platform {

namespace {

// The mp3 decoder under libsndfile prints each complaint about a damaged file to stderr, hundreds
// for one bad song; the caller reports it once instead. One decode at a time holds stderr.
class QuietStderr {
 public:
  // Text already buffered is flushed to the real stderr before descriptor 2 is pointed elsewhere.
  // The descriptor belongs to the whole process, so the lock is held for the object's lifetime: a
  // second overlapping swap could save /dev/null as the original. Whatever other threads print
  // meanwhile is lost too.
  QuietStderr() : lock_(mutex()) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Swapped only when there is a saved copy to go back to; if either call failed, decoding goes
    // on with stderr as it was.
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    // Sends messages still in the buffer to where they were meant to vanish, before the real
    // stderr returns. lock_ is released after this body, so the next decode finds the descriptor
    // restored.
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  std::unique_lock<std::mutex> lock_;
  int saved_ = -1;
};

// The default clock. It is monotonic, so setting the system time cannot move the song position.
double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Keeps the case and leaves out the dot: Song.MP3 gives MP3, and a name without a dot gives an
// empty string.
std::string extension_as_written(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// Frames a WAV file's data chunk declares; -1 when it cannot tell. libsndfile trims its own
// count to what the file holds, which would hide a file cut short.
int64_t wav_declared_frames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[16];
  // Reads n bytes as a little-endian number, highest byte first: 10 B1 02 00 in hex gives
  // 0x0002B110, which is 176400.
  auto le = [&](int at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
  };
  if (!in.read(reinterpret_cast<char*>(b), 12) || std::memcmp(b, "RIFF", 4) != 0 ||
      std::memcmp(b + 8, "WAVE", 4) != 0)
    return -1;
  uint32_t block = 0;
  // Walks the chunks until data turns up, with a bound so that a damaged file cannot keep it
  // going. A data size of 176400 bytes with blocks of 4 declares 44100 frames.
  for (int chunk = 0; chunk < 64; ++chunk) {
    if (!in.read(reinterpret_cast<char*>(b), 8)) return -1;
    const uint32_t size = le(4, 4);
    // block is still 0 when data comes before fmt, and a size of all ones is what streaming
    // writers put when the length is unknown. Neither gives a count.
    if (std::memcmp(b, "data", 4) == 0)
      return block > 0 && size != 0xffffffffu ? static_cast<int64_t>(size / block) : -1;
    // RIFF chunks are padded to an even length, so one of 5 bytes takes up 6. The 16 bytes read
    // from fmt below are taken off the skip again.
    std::streamoff skip = static_cast<std::streamoff>(size) + (size & 1);
    if (std::memcmp(b, "fmt ", 4) == 0 && size >= 16) {
      if (!in.read(reinterpret_cast<char*>(b), 16)) return -1;
      block = le(12, 2);
      skip -= 16;
    }
    if (!in.seekg(skip, std::ios::cur)) return -1;
  }
  return -1;
}

}  // namespace

// Decodes the whole file at its own rate. Mono goes to both sides, and channels after the second
// are left out. A file that breaks off after some samples is still returned, with cut_short set;
// null is for one that cannot be opened, has no usable format or fails before its first sample. A
// file that ends without error but holds nothing gives an empty sound.
std::shared_ptr<SoundData> load_sound(const std::string& path, std::string* error) {
  QuietStderr quiet;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    if (error) *error = "cannot decode sound " + path + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(f);
    if (error) *error = "cannot decode sound " + path + ": no channels or rate";
    return nullptr;
  }
  auto out = std::make_shared<SoundData>();
  out->rate = info.samplerate;
  out->path = path;
  const int ch = info.channels;
  // The header's count is only a hint for the allocation; decoding decides the length.
  if (info.frames > 0 && info.frames < (int64_t{1} << 31))
    out->samples.reserve(static_cast<size_t>(info.frames) * 2 + 8192);
  std::vector<float> buf(4096 * ch);
  // Decode to the end: an mp3's frame count in the header is only an estimate.
  for (;;) {
    sf_count_t n = sf_readf_float(f, buf.data(), 4096);
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n; ++i) {
      float l = buf[i * ch];
      float r = ch > 1 ? buf[i * ch + 1] : l;
      // A NaN or infinity would spread through the filters of the resampler and into the mix, so
      // such samples become silence.
      out->samples.push_back(std::isfinite(l) ? l : 0.f);
      out->samples.push_back(std::isfinite(r) ? r : 0.f);
    }
  }
  int err = sf_error(f);
  sf_close(f);
  if (err != SF_ERR_NO_ERROR && out->samples.empty()) {
    if (error) *error = "cannot decode sound " + path + ": " + sf_error_number(err);
    return nullptr;
  }
  // What the file promised against what it gave. An Ogg stream whose end page is missing has
  // no length at all: it was cut off.
  const int type = info.format & SF_FORMAT_TYPEMASK;
  // Stays -1 when the file makes no usable promise, and the comparison of lengths below is then
  // skipped.
  int64_t promised = -1;
  if (type == SF_FORMAT_WAV)
    promised = wav_declared_frames(path);
  else if (info.frames > 0 && info.frames != SF_COUNT_MAX)
    promised = info.frames;
  const auto got = static_cast<int64_t>(out->frames());
  if (promised > 0) out->promised_length = static_cast<double>(promised) / info.samplerate;
  // mp3 headers are estimates: only a clear shortfall counts.
  const int64_t slack = std::max<int64_t>(info.samplerate / 4, promised / 20);
  out->cut_short = err != SF_ERR_NO_ERROR || (promised > 0 && got + slack < promised) ||
                   (type == SF_FORMAT_OGG && info.frames == SF_COUNT_MAX);
  return out;
}

// Returns null without writing to error for an empty path, a missing file or another extension, so
// error is filled in only when decoding fails. The extension is compared with its case, so
// Song.MP3 is turned down.
std::shared_ptr<SoundData> get_stream(const std::string& path, std::string* error) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
  std::string ext = extension_as_written(path);
  if (ext != "wav" && ext != "mp3" && ext != "ogg") return nullptr;
  return load_sound(path, error);
}

std::shared_ptr<SoundData> make_tone(double freq, double seconds, int rate, float amplitude,
                                     double fade_seconds) {
  auto s = std::make_shared<SoundData>();
  s->rate = rate;
  size_t n = static_cast<size_t>(std::max(0.0, seconds) * rate);
  s->samples.resize(n * 2);
  // A fade lasts at least one frame, which keeps the division below away from zero. With a fade of
  // 10 frames, sample 5 of a long tone is at half level, and the first and last samples are
  // silent.
  double fade = std::max(1.0, fade_seconds * rate);
  for (size_t i = 0; i < n; ++i) {
    double env = std::min({1.0, i / fade, (n - 1 - i) / fade});
    float v =
        static_cast<float>(amplitude * env * std::sin(2 * std::numbers::pi * freq * i / rate));
    s->samples[2 * i] = s->samples[2 * i + 1] = v;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------

Mixer::Mixer(int rate) : rate_(rate > 0 ? rate : 48000), clock_(steady_seconds) {
  voices_.reserve(kMaxVoices);
}

Mixer::~Mixer() {
  if (soxr_) soxr_delete(soxr_);
}

// An empty function brings back the steady clock. The clock is called with mutex_ held, so it
// should be quick and not call back into the mixer.
void Mixer::set_clock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = clock ? std::move(clock) : Clock(steady_seconds);
}

double Mixer::now() const { return clock_(); }

// The caller holds mutex_, and song_ is already the one to use, as its rate and length set the
// target. At 44100 Hz, 2.5 seconds becomes frame 110250; anything past the end lands on the end.
// Input held by a converter is dropped so that nothing from before the jump is heard.
void Mixer::reset_song_state(double seconds) {
  double sr = song_ ? song_->rate : rate_;
  size_t total = song_ ? song_->frames() : 0;
  double frame = std::clamp(seconds * sr, 0.0, static_cast<double>(total));
  read_cursor_ = static_cast<size_t>(frame);
  content_pos_ = frame;
  flushing_ = false;
  if (soxr_) {
    soxr_clear(soxr_);
    if (!soxr_fixed_) soxr_set_io_ratio(soxr_, soxr_ratio_, 0);
  }
  stretch_primed_ = false;  // a stretch starts clean from here
  // With both ends equal and no buffer length, smooth_position() rests on this frame until the
  // next mix.
  last_pos_ = last_end_ = frame / sr;
  last_mix_time_ = clock_();
  last_buffer_wall_ = 0;
  last_advanced_ = false;
  wrapped_ = false;
  // Tells smooth_position() that a smaller position is a real jump and not jitter to be hidden.
  ++generation_;
}

// A new song starts out stopped at its beginning, and the stretcher gets another chance with it.
// Null unloads the song.
void Mixer::set_song(std::shared_ptr<const SoundData> song) {
  std::lock_guard lock(mutex_);
  song_ = std::move(song);
  stretch_failed_ = false;
  playing_ = false;
  reset_song_state(0);
}

std::shared_ptr<const SoundData> Mixer::song() const {
  std::lock_guard lock(mutex_);
  return song_;
}

double Mixer::song_length() const {
  std::lock_guard lock(mutex_);
  return song_ ? song_->length() : 0;
}

// Does nothing without a song. The pause is left alone, so a song started while paused stays
// silent until set_paused(false).
void Mixer::play(double from) {
  std::lock_guard lock(mutex_);
  if (!song_) return;
  playing_ = true;
  reset_song_state(from);
}

// A target inside the song starts it even if it was stopped, while a seek to the end leaves
// playing_ as it was.
void Mixer::seek(double seconds) {
  std::lock_guard lock(mutex_);
  if (!song_) return;
  reset_song_state(seconds);
  if (read_cursor_ < song_->frames()) playing_ = true;  // seeking back into a finished song
}

void Mixer::stop() {
  std::lock_guard lock(mutex_);
  playing_ = false;
  reset_song_state(0);
}

bool Mixer::playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

void Mixer::set_paused(bool paused) {
  std::lock_guard lock(mutex_);
  // A repeated call must not reset the timing, or smooth_position() would stand still until the
  // next mix.
  if (paused_ == paused) return;
  paused_ = paused;
  // Resuming: the clock starts from here, not from the mix before the pause.
  last_mix_time_ = clock_();
  last_buffer_wall_ = 0;
  last_advanced_ = false;
}

bool Mixer::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void Mixer::set_loop(bool loop) {
  std::lock_guard lock(mutex_);
  loop_ = loop;
}

bool Mixer::loop() const {
  std::lock_guard lock(mutex_);
  return loop_;
}

// A value that is not finite is ignored, and the lower bound keeps the divisions by pitch and
// ratio away from zero. The new pitch is heard from the next mix() on.
void Mixer::set_pitch(double pitch) {
  std::lock_guard lock(mutex_);
  if (!std::isfinite(pitch)) return;
  pitch_ = std::clamp(pitch, 0.1, 4.0);
}

double Mixer::pitch() const {
  std::lock_guard lock(mutex_);
  return pitch_;
}

void Mixer::set_keep_pitch(bool keep) {
  std::lock_guard lock(mutex_);
  // Only a real change allows another try, so passing the same value again and again does not
  // retry a stretcher that cannot be made.
  if (keep != keep_pitch_) stretch_failed_ = false;
  keep_pitch_ = keep;
}

// True once for each failure: mix_stretched() clears the flag when it fails, and the first call
// here sets it again.
bool Mixer::take_stretch_failure() {
  std::lock_guard lock(mutex_);
  if (stretch_failure_told_) return false;
  stretch_failure_told_ = true;
  return true;
}

bool Mixer::keep_pitch() const {
  std::lock_guard lock(mutex_);
  return keep_pitch_;
}

namespace {

std::unique_ptr<RubberBand::RubberBandStretcher> make_stretcher(int rate, double time_ratio,
                                                                double pitch_scale) {
  using RubberBand::RubberBandStretcher;
  // This runs inside mix(), which SDL may have called from its C callback, so no exception may
  // escape. Null sends mix_song() to the resampler.
  try {
    return std::make_unique<RubberBandStretcher>(
        static_cast<size_t>(rate), 2,
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster,
        time_ratio, pitch_scale);
  } catch (...) {  // out of memory, or a rate it refuses
    return nullptr;
  }
}

// Atomic because the audio thread reads it in mix_stretched() while another thread may be storing
// a different maker.
std::atomic<StretcherMaker> g_stretcher_maker{make_stretcher};

}  // namespace

void set_stretcher_maker(StretcherMaker maker) {
  g_stretcher_maker = maker ? maker : make_stretcher;
}

void Mixer::drop_stretcher() {
  // Without a stretcher nothing is touched: a running resampler may have read ahead, and moving
  // read_cursor_ back would feed it the same input twice.
  if (!stretch_) return;
  stretch_.reset();
  // What the stretcher held is gone: go on from what has been played.
  read_cursor_ = static_cast<size_t>(content_pos_);
  flushing_ = false;
}

// Fills buf and returns the frames written, fewer than asked near the end, or -1 when no stretcher
// can be made. ratio is song frames per output frame: a 44100 Hz song in a 48000 Hz mixer at pitch
// 2 gives 1.8375, so the time ratio is about 0.544 and the pitch scale 0.91875.
int Mixer::mix_stretched(float* buf, int frames, double ratio) {
  using RubberBand::RubberBandStretcher;
  const SoundData& s = *song_;
  const size_t total = s.frames();
  // Output at the mixer's rate is read as the song's rate, so the stretch also carries the rate
  // change: time x out/in / pitch, and a pitch scale that undoes the rate's shift.
  const double time_ratio = 1.0 / ratio;
  const double pitch_scale = static_cast<double>(s.rate) / rate_;
  // The input rate is fixed when a stretcher is built, so a song with another rate needs a new
  // one.
  if (!stretch_ || stretch_rate_ != s.rate) {
    stretch_ = g_stretcher_maker.load()(s.rate, time_ratio, pitch_scale);
    if (!stretch_) {
      stretch_failed_ = true;
      stretch_failure_told_ = false;
      return -1;
    }
    stretch_rate_ = s.rate;
    stretch_primed_ = false;
    // The resampler would go stale while the stretcher plays. Without it, ensure_resampler() later
    // starts afresh from content_pos_.
    if (soxr_) {
      soxr_delete(soxr_);
      soxr_ = nullptr;
    }
  }
  if (!stretch_primed_) {
    stretch_->reset();
    stretch_->setTimeRatio(time_ratio);
    stretch_->setPitchScale(pitch_scale);
    // Reading resumes from what has been heard, as a resampler used before may have read further
    // ahead.
    read_cursor_ = static_cast<size_t>(content_pos_);
    // Silence ahead and the delay cut from the output: sample i out is song frame i x ratio.
    size_t pad = stretch_->getPreferredStartPad();
    stretch_discard_ = stretch_->getStartDelay();
    std::vector<float> zeros(std::max<size_t>(pad, 1), 0.f);
    const float* in[2] = {zeros.data(), zeros.data()};
    while (pad > 0) {
      size_t n = std::min(pad, zeros.size());
      stretch_->process(in, n, false);
      pad -= n;
    }
    stretch_final_ = false;
    stretch_primed_ = true;
  } else if (stretch_->getTimeRatio() != time_ratio) {
    stretch_->setTimeRatio(time_ratio);
  }
  int got = 0;
  // The guard ends the loop if the stretcher neither gives output nor moves on, so the audio
  // thread cannot hang here.
  for (int guard = 0; got < frames && guard < 4096; ++guard) {
    int avail = stretch_->available();
    if (avail < 0) {  // everything out after the end
      playing_ = false;
      finished_pending_.fetch_add(1);
      break;
    }
    if (avail > 0) {
      // The start delay is thrown away first and does not count as output: with 1000 frames to
      // discard and 600 ready, all 600 go and 400 are still owed.
      const size_t want = stretch_discard_ > 0 ? std::min<size_t>(avail, stretch_discard_)
                                               : std::min<size_t>(avail, frames - got);
      for (auto& p : planar_) p.resize(std::max(p.size(), want));
      float* out[2] = {planar_[0].data(), planar_[1].data()};
      const size_t n = stretch_->retrieve(out, want);
      if (stretch_discard_ > 0) {
        stretch_discard_ -= std::min(stretch_discard_, n);
        continue;
      }
      for (size_t i = 0; i < n; ++i) {
        buf[(got + i) * 2] = planar_[0][i];
        buf[(got + i) * 2 + 1] = planar_[1][i];
      }
      got += static_cast<int>(n);
      continue;
    }
    if (stretch_final_) break;  // draining; more comes next time
    size_t left = total - std::min(read_cursor_, total);
    if (left == 0) {
      // The wrap counts as a finish, and the beginning is fed straight after the end without the
      // final flag, so the stretcher sees one unbroken stream.
      if (loop_ && total > 0) {
        finished_pending_.fetch_add(1);
        read_cursor_ = 0;
        continue;
      }
      // An empty final block closes the stream when the input ran out before it could be marked,
      // as when looping is switched off after the last block went in.
      const float* none[2] = {planar_[0].data(), planar_[1].data()};
      stretch_->process(none, 0, true);
      stretch_final_ = true;
      continue;
    }
    // At least 256 frames are offered, so a reported need of zero still moves the song along.
    const size_t need = std::max<size_t>(stretch_->getSamplesRequired(), 256);
    const size_t n = std::min(left, need);
    for (auto& p : planar_) p.resize(std::max(p.size(), n));
    const float* src = s.samples.data() + read_cursor_ * 2;
    for (size_t i = 0; i < n; ++i) {
      planar_[0][i] = src[2 * i];
      planar_[1][i] = src[2 * i + 1];
    }
    const float* in[2] = {planar_[0].data(), planar_[1].data()};
    read_cursor_ += n;
    // The last real block carries the final flag unless the song loops. No more input may follow
    // it, which stretch_final_ remembers across buffers until the next priming.
    stretch_->process(in, n, !loop_ && read_cursor_ >= total);
    if (!loop_ && read_cursor_ >= total) stretch_final_ = true;
  }
  return got;
}

// A negative volume becomes silence and one that is not finite becomes 1. There is no upper bound,
// as the limiter catches the peaks.
void Mixer::set_song_volume(float volume) {
  std::lock_guard lock(mutex_);
  song_volume_ = std::isfinite(volume) ? std::max(0.f, volume) : 1.f;
}

void Mixer::set_master_volume(float volume) {
  std::lock_guard lock(mutex_);
  master_volume_ = std::isfinite(volume) ? std::max(0.f, volume) : 1.f;
}

// Where the last buffer began in the song, so it moves in steps of one buffer.
double Mixer::position() const {
  std::lock_guard lock(mutex_);
  return last_pos_;
}

double Mixer::time_since_last_mix() const {
  std::lock_guard lock(mutex_);
  return std::clamp(clock_() - last_mix_time_, 0.0, last_buffer_wall_);
}

// Moves on from the start of the last buffer by the time since it was mixed, but not past its end.
// With pitch 2 and a buffer of 512 frames at 48000 Hz, 5 ms after the mix adds 10 ms of song.
double Mixer::smooth_position() const {
  std::lock_guard lock(mutex_);
  double p = last_pos_;
  if (last_advanced_ && playing_ && !paused_) {
    double since = std::clamp(clock_() - last_mix_time_, 0.0, last_buffer_wall_);
    p = std::min(last_pos_ + since * pitch_, last_end_);
  }
  // Buffers do not arrive evenly, so a new one may start slightly behind what was already
  // reported. Within one generation the answer holds still instead of stepping back.
  if (reported_generation_ == generation_ && p < reported_) p = reported_;
  reported_ = p;
  reported_generation_ = generation_;
  return p;
}

void Mixer::set_on_finished(std::function<void()> call) {
  std::lock_guard lock(mutex_);
  on_finished_ = std::move(call);
}

// Runs the callback on the caller's thread and outside the lock, so it may call play() or
// set_song(). Two wraps since the last poll give two calls. The count is used up even when no
// callback is set.
void Mixer::poll() {
  int n = finished_pending_.exchange(0);
  std::function<void()> call;
  {
    std::lock_guard lock(mutex_);
    call = on_finished_;
  }
  for (int i = 0; i < n && call; ++i) call();
}

float Mixer::last_limiter_gain() const {
  std::lock_guard lock(mutex_);
  return last_min_gain_;
}

// Gives back the sound at the mixer's rate, converting it once and caching the copy by the
// original's address. The entry holds the original weakly, which shows when that address belongs
// to a new sound. Two threads may convert the same sound together; the later result stays in the
// cache.
std::shared_ptr<const SoundData> Mixer::prepare(const std::shared_ptr<const SoundData>& sound) {
  if (sound->rate == rate_) return sound;
  {
    std::lock_guard lock(mutex_);
    auto it = prepared_.find(sound.get());
    if (it != prepared_.end()) {
      if (auto orig = it->second.first.lock(); orig == sound) return it->second.second;
      prepared_.erase(it);  // the address was reused by another sound
    }
  }
  // Convert outside the lock: the audio thread must not wait for this.
  auto out = std::make_shared<SoundData>();
  out->rate = rate_;
  out->path = sound->path;
  size_t in_frames = sound->frames();
  // Room for the rounded-up length and a little more: 1000 frames from 44100 to 48000 Hz get 1089
  // + 64. The surplus is cut off once the real count is known.
  size_t olen = static_cast<size_t>(std::ceil(in_frames * double(rate_) / sound->rate)) + 64;
  out->samples.resize(olen * 2);
  size_t odone = 0;
  soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t err = soxr_oneshot(sound->rate, rate_, 2, sound->samples.data(), in_frames, nullptr,
                                  out->samples.data(), olen, &odone, nullptr, &q, nullptr);
  if (err) return nullptr;
  out->samples.resize(odone * 2);
  std::lock_guard lock(mutex_);
  // Converted copies whose original is gone are released here, which keeps the cache from growing
  // with sounds no longer in use.
  std::erase_if(prepared_, [](const auto& kv) { return kv.second.first.expired(); });
  prepared_[sound.get()] = {sound, out};
  return out;
}

// The caller holds mutex_ and passes a sound already at the mixer's rate. New voices go to the
// back, so a full list gives up the one that was added first.
uint64_t Mixer::add_voice(std::shared_ptr<const SoundData> ready, float volume,
                          int64_t delay_frames) {
  if (static_cast<int>(voices_.size()) >= kMaxVoices) voices_.erase(voices_.begin());
  Voice v;
  v.id = next_id_++;
  v.sound = std::move(ready);
  v.volume = std::isfinite(volume) ? std::max(0.f, volume) : 1.f;
  v.delay = std::max<int64_t>(0, delay_frames);
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

// Returns 0 when there is nothing to play or the conversion fails. prepare() takes mutex_ itself,
// so it has to run before the lock below.
uint64_t Mixer::play_sound(const std::shared_ptr<const SoundData>& sound, float volume,
                           double delay_seconds) {
  if (!sound || sound->frames() == 0 || sound->rate <= 0) return 0;
  auto ready = prepare(sound);
  if (!ready) return 0;
  std::lock_guard lock(mutex_);
  int64_t delay = std::isfinite(delay_seconds) && delay_seconds > 0
                      ? static_cast<int64_t>(std::llround(delay_seconds * rate_))
                      : 0;
  return add_voice(std::move(ready), volume, delay);
}

// Turns a moment in the song into a delay in output frames. With the song at 10.0 seconds, a
// target of 10.5 at pitch 2 and 48000 Hz waits 0.5 / 2 x 48000 = 12000 frames. A moment already
// past, or a song that is not running, starts the sound at once.
uint64_t Mixer::play_sound_at(const std::shared_ptr<const SoundData>& sound, float volume,
                              double song_seconds) {
  if (!sound || sound->frames() == 0 || sound->rate <= 0) return 0;
  auto ready = prepare(sound);
  if (!ready) return 0;
  std::lock_guard lock(mutex_);
  int64_t delay = 0;
  if (song_ && song_->rate > 0 && playing_ && !paused_ && std::isfinite(song_seconds)) {
    // The next mix starts where the last one ended in the song.
    double ahead = song_seconds - content_pos_ / song_->rate;
    // In a 60 second loop at 59.9, a target of 0.1 looks 59.8 seconds old. That is more than half
    // the song, so it is taken as 0.2 seconds ahead.
    if (loop_ && ahead < -song_->length() / 2) ahead += song_->length();  // just past the wrap
    if (ahead > 0) delay = static_cast<int64_t>(std::llround(ahead / pitch_ * rate_));
  }
  return add_voice(std::move(ready), volume, delay);
}

void Mixer::stop_sound(uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

void Mixer::stop_sounds() {
  std::lock_guard lock(mutex_);
  voices_.clear();
}

// Voices still waiting for their delay are counted too.
int Mixer::active_sounds() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(voices_.size());
}

// Leaves soxr_ ready for this ratio, or null when it cannot be made, and mix_song() then adds
// nothing for the buffer.
void Mixer::ensure_resampler(double ratio, int song_rate) {
  // At pitch 1 the ratio is only the rate conversion and never changes: a fixed-ratio resampler
  // does that several times cheaper. Rate changes use the variable-rate one.
  const bool fixed = pitch_ == 1.0;
  // A fixed-ratio resampler is rebuilt for any other ratio, a variable one only when the ratio
  // exceeds the largest it was built for.
  const bool recreate =
      !soxr_ || fixed != soxr_fixed_ || (fixed ? ratio != soxr_ratio_ : ratio > soxr_max_ratio_);
  if (recreate) {
    if (soxr_) soxr_delete(soxr_);
    soxr_ = nullptr;
    soxr_error_t err = nullptr;
    if (fixed) {
      soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
      soxr_ = soxr_create(song_rate, rate_, 2, &err, nullptr, &q, nullptr);
    } else {
      // Headroom for pitch changes, since a rebuild drops held input: a ratio of 1.5 allows up to
      // 3 before the next one.
      soxr_max_ratio_ = std::max(2.0, ratio * 2);
      soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, SOXR_VR);
      // For a variable rate, the two rates given here state the largest ratio; the one in use is
      // set right after. A slew length of 0 applies it at once.
      soxr_ = soxr_create(soxr_max_ratio_, 1, 2, &err, nullptr, &q, nullptr);
      if (!err && soxr_) soxr_set_io_ratio(soxr_, ratio, 0);
    }
    if (err) {
      if (soxr_) soxr_delete(soxr_);
      soxr_ = nullptr;
      return;
    }
    soxr_fixed_ = fixed;
    soxr_ratio_ = ratio;
    // Whatever input the old resampler held is gone: go on from what has been played.
    read_cursor_ = static_cast<size_t>(content_pos_);
    flushing_ = false;
    return;
  }
  if (!fixed && ratio != soxr_ratio_) {
    soxr_ratio_ = ratio;
    soxr_set_io_ratio(soxr_, ratio, 0);
  }
}

// Adds the song to out; the caller holds mutex_, has a song and has cleared out. Whichever way the
// audio is made, content_pos_ is left at the song frame heard last, so the next buffer may go
// another way. If the song ends early, the rest of out stays as it was.
void Mixer::mix_song(float* out, int frames) {
  const SoundData& s = *song_;
  const size_t total = s.frames();
  const double ratio = static_cast<double>(s.rate) / rate_ * pitch_;
  if (song_buf_.size() < static_cast<size_t>(frames) * 2) song_buf_.resize(frames * 2);
  float* buf = song_buf_.data();
  int got = 0;

  // -1 when no stretcher could be made: the resampler takes over.
  const int stretched =
      keep_pitch_ && pitch_ != 1.0 && !stretch_failed_ ? mix_stretched(buf, frames, ratio) : -1;
  if (stretched >= 0) {
    got = stretched;
    // Counts what was heard, not what the stretcher has read ahead: 512 frames at a ratio of 1.5
    // move the song by 768.
    content_pos_ += got * ratio;
    if (loop_ && total > 0)
      content_pos_ = std::fmod(content_pos_, static_cast<double>(total));
    else
      content_pos_ = std::min(content_pos_, static_cast<double>(total));
    // Rounding can leave the sum a little short, so a finished song is put exactly at its end.
    if (!playing_) content_pos_ = static_cast<double>(total);
  } else if (std::abs(ratio - 1.0) < 1e-9) {
    drop_stretcher();
    // Same rate, no pitch change: copy, which is exact and cheap.
    if (soxr_) {
      soxr_delete(soxr_);
      soxr_ = nullptr;
    }
    read_cursor_ = static_cast<size_t>(content_pos_);
    while (got < frames) {
      // The inner minimum keeps the unsigned subtraction from wrapping if the cursor lies past the
      // end.
      size_t n = std::min<size_t>(frames - got, total - std::min(read_cursor_, total));
      std::copy_n(s.samples.data() + read_cursor_ * 2, n * 2, buf + got * 2);
      got += static_cast<int>(n);
      read_cursor_ += n;
      if (read_cursor_ >= total) {
        finished_pending_.fetch_add(1);
        // A song shorter than the buffer may wrap several times here, each counted as a finish. An
        // empty one stops even when looping, as it could not fill the buffer.
        if (loop_ && total > 0) {
          read_cursor_ = 0;
        } else {
          playing_ = false;
          break;
        }
      }
    }
    content_pos_ = static_cast<double>(read_cursor_);
  } else {
    drop_stretcher();
    ensure_resampler(ratio, s.rate);
    if (!soxr_) return;
    // Feed input only when the resampler's own buffer runs short, and no more than the block
    // needs: it takes whatever it is offered, and would otherwise hoard the whole song.
    bool need_input = false;
    int guard = 0;
    while (got < frames && guard++ < 256) {
      size_t idone = 0, odone = 0;
      size_t left = total - std::min(read_cursor_, total);
      // Running out of song matters only once the resampler has come up short, because it may
      // still hold output from earlier input.
      if (need_input && left == 0 && !flushing_) {
        if (loop_ && total > 0) {
          // Feeding the start after the end keeps the resampler's history continuous.
          finished_pending_.fetch_add(1);
          read_cursor_ = 0;
          continue;
        }
        flushing_ = true;
      }
      if (flushing_) {
        // Null input tells soxr that the stream has ended. It then hands out its tail, over
        // several buffers if needed, and the song is finished when nothing more comes.
        soxr_process(soxr_, nullptr, 0, nullptr, buf + got * 2, frames - got, &odone);
        got += static_cast<int>(odone);
        if (odone == 0) {
          playing_ = false;
          finished_pending_.fetch_add(1);
          break;
        }
        continue;
      }
      // The first pass offers no input and only collects what is ready. With 512 frames missing at
      // a ratio of 1.8375, the next offers 940 + 16 = 956.
      size_t ilen =
          need_input ? std::min<size_t>(left, static_cast<size_t>((frames - got) * ratio) + 16) : 0;
      soxr_process(soxr_, s.samples.data() + read_cursor_ * 2, ilen, &idone, buf + got * 2,
                   frames - got, &odone);
      read_cursor_ += idone;
      got += static_cast<int>(odone);
      need_input = got < frames;
    }
    content_pos_ += got * ratio;
    if (loop_ && total > 0)
      content_pos_ = std::fmod(content_pos_, static_cast<double>(total));
    else
      content_pos_ = std::min(content_pos_, static_cast<double>(total));
    if (!playing_) content_pos_ = static_cast<double>(total);
  }
  const float vol = song_volume_;
  for (int i = 0; i < got * 2; ++i) out[i] += buf[i] * vol;
}

// Overwrites out with interleaved stereo. The position fields set on the way describe the buffer
// just made, with the clock read before the work, and smooth_position() builds on them.
void Mixer::mix(float* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  std::fill(out, out + frames * 2, 0.f);
  // The song started over in the last buffer: positions from here on are a new run.
  if (wrapped_) {
    ++generation_;
    wrapped_ = false;
  }
  const double now = clock_();
  const double sr = song_ && song_->rate > 0 ? song_->rate : rate_;
  const bool advance = song_ && playing_ && !paused_;
  const double start = content_pos_ / sr;
  if (advance) mix_song(out, frames);
  // Looping wraps the position; report the buffer as if it ran on past the end.
  double end = content_pos_ / sr;
  // If a 10 second loop is at 9.995 and 512 frames at 48000 Hz wrap it, the end is reported as
  // about 10.0057. Positions then keep rising through this buffer, and the next one opens a new
  // generation.
  if (advance && end < start) {
    end = start + static_cast<double>(frames) / rate_ * pitch_;
    wrapped_ = true;
  }
  last_pos_ = start;
  last_end_ = advance ? end : start;
  last_mix_time_ = now;
  last_buffer_wall_ = static_cast<double>(frames) / rate_;
  last_advanced_ = advance;
  if (advance && end < start + 1e-12) last_advanced_ = false;  // ended in this buffer

  for (auto& v : voices_) {
    // A delay of 700 with buffers of 512 leaves 188 after the first, and the sound starts at frame
    // 188 of the second.
    if (v.delay >= frames) {
      v.delay -= frames;
      continue;
    }
    int offset = static_cast<int>(v.delay);
    v.delay = 0;
    size_t left = v.sound->frames() - v.cursor;
    size_t n = std::min<size_t>(frames - offset, left);
    const float* __restrict src = v.sound->samples.data() + v.cursor * 2;
    float* __restrict dst = out + offset * 2;
    const float vol = v.volume;
    for (size_t i = 0; i < n * 2; ++i) dst[i] += src[i] * vol;
    v.cursor += n;
  }
  std::erase_if(voices_,
                [](const Voice& v) { return v.delay == 0 && v.cursor >= v.sound->frames(); });

  // Limiter: instant attack so nothing exceeds the ceiling, ~80 ms release.
  constexpr float kCeiling = 0.98f;
  // The share of the remaining way back to full level covered in one frame, about 0.00026 at 48000
  // Hz; 80 ms closes some 63 percent of the gap.
  const float release = 1.0f - std::exp(-1.0f / (0.08f * rate_));
  const float master = master_volume_;
  float gain = limiter_gain_, min_gain = 1.f;
  for (int i = 0; i < frames; ++i) {
    float l = out[2 * i] * master, r = out[2 * i + 1] * master;
    float peak = std::max(std::abs(l), std::abs(r));
    // The release step comes before the check, so the gain used meets the ceiling on this very
    // frame: a peak of 1.96 sets it to 0.5. Both sides share one gain, which keeps the stereo
    // balance.
    gain += (1.f - gain) * release;
    if (peak * gain > kCeiling) gain = kCeiling / peak;
    min_gain = std::min(min_gain, gain);
    out[2 * i] = l * gain;
    out[2 * i + 1] = r * gain;
  }
  // Carried into the next buffer, so a release in progress does not jump back to full level at the
  // border.
  limiter_gain_ = gain;
  last_min_gain_ = min_gain;
}

// ---------------------------------------------------------------------------------------------

void AudioOutput::callback(void* self, unsigned char* stream, int len) {
  // SDL counts in bytes and a stereo float frame takes 8, so 4096 bytes ask for 512 frames.
  auto* out = static_cast<AudioOutput*>(self);
  out->mixer_->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

// Ends any earlier output, then tries the default device and falls back to a silent thread. Only
// the mixer's address is kept, so the mixer must live until stop().
AudioStatus AudioOutput::start(Mixer& mixer, int period_frames) {
  stop();
  mixer_ = &mixer;
  period_ = std::clamp(period_frames, 64, 8192);
  status_ = {};
  std::string why;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    sdl_audio_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = mixer.rate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(period_);
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    // No format changes allowed: SDL converts, our mixer always sees its own rate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ != 0) {
      // SDL opens devices paused, and the callback starts from here on. mixer_ was set before
      // that.
      SDL_PauseAudioDevice(device_, 0);
      status_.device = status_.running = true;
      char* name = nullptr;
      SDL_AudioSpec spec{};
      if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
        status_.device_name = name;
        SDL_free(name);
      } else if (const char* driver = SDL_GetCurrentAudioDriver()) {
        status_.device_name = driver;  // no name for the default device: at least its driver
      }
      return status_;
    }
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
  } else {
    why = SDL_GetError();
  }
  // No device: keep time with a thread so songs still advance, silently.
  stop_ = false;
  // The thread reads period_ and mixer_ without a lock, which works because start() calls stop(),
  // and so joins it, before changing either.
  silent_ = std::thread([this] {
    std::vector<float> scratch(period_ * 2);
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(static_cast<double>(period_) / mixer_->rate()));
    auto next = clock::now();
    while (!stop_) {
      mixer_->mix(scratch.data(), period_);
      // Deadlines are counted from the previous deadline and not from now, so the time spent
      // mixing does not add up to drift.
      next += period;
      auto now = clock::now();
      if (next < now - std::chrono::milliseconds(500)) next = now;  // resumed from a stall
      std::this_thread::sleep_until(next);
    }
  });
  status_.running = true;
  status_.message = "未找到音频设备，将静音运行（" + why + "）";
  return status_;
}

void AudioOutput::stop() {
  if (device_ != 0) {
    // Returns only when the callback is no longer running, so the mixer is not used by the device
    // after this.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (sdl_audio_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
  }
  // The thread sees the flag after its current sleep, so the join can take about one period.
  if (silent_.joinable()) {
    stop_ = true;
    silent_.join();
  }
  status_.running = false;
}

// ---------------------------------------------------------------------------------------------

WavRenderer::WavRenderer(Mixer& mixer, int frames_per_step)
    : mixer_(mixer), step_(std::max(1, frames_per_step)) {
  buf_.resize(step_ * 2);
  // Mixer time follows the frames rendered, so positions are right even when rendering runs faster
  // than real time. The function holds this object's address, which is why the destructor puts the
  // default clock back.
  mixer_.set_clock([this] { return time_; });
}

// A file still open here was not finished with close(), so it is given up without a commit().
WavRenderer::~WavRenderer() {
  if (file_) {
    sf_close(static_cast<SNDFILE*>(file_));
    tmp_.reset();
  }
  mixer_.set_clock(nullptr);
}

bool WavRenderer::open(const std::string& path, std::string* error) {
  if (file_) close();
  tmp_.emplace(path);
  if (!tmp_->ok()) {
    if (error) *error = tmp_->error();
    tmp_.reset();
    return false;
  }
  SF_INFO info{};
  info.samplerate = mixer_.rate();
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(tmp_->path().c_str(), SFM_WRITE, &info);
  if (!f) {
    if (error) *error = "cannot write " + path + ": " + sf_strerror(nullptr);
    tmp_.reset();
    return false;
  }
  // Samples beyond full scale are held at the 16-bit limit instead of wrapping round to the other
  // sign.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  file_ = f;
  write_failed_ = false;
  written_ = 0;
  return true;
}

void WavRenderer::step() { step(step_); }

// Renders at least one frame. A short write is remembered for close() to report, and the mixing
// goes on. time_ moves after the mix, so the clock shows the buffer's start during it; 480 frames
// at 48000 Hz add 0.01 seconds.
void WavRenderer::step(int frames) {
  frames = std::max(1, frames);
  if (buf_.size() < static_cast<size_t>(frames) * 2) buf_.resize(static_cast<size_t>(frames) * 2);
  mixer_.mix(buf_.data(), frames);
  if (file_ && sf_writef_float(static_cast<SNDFILE*>(file_), buf_.data(), frames) != frames)
    write_failed_ = true;
  written_ += frames;
  time_ += static_cast<double>(frames) / mixer_.rate();
}

// Commits only when each write and the closing of the file went well, as closing can still fail
// while the header is completed. A call with no open file returns true.
bool WavRenderer::close(std::string* error) {
  if (!file_) return true;
  auto* f = static_cast<SNDFILE*>(file_);
  file_ = nullptr;
  bool ok = !write_failed_ && sf_error(f) == SF_ERR_NO_ERROR;
  if (sf_close(f) != 0) ok = false;
  std::string why;
  if (ok) ok = tmp_->commit(&why);
  if (!ok && error) *error = why.empty() ? "cannot write " + tmp_->target() : why;
  tmp_.reset();
  return ok;
}

// ---------------------------------------------------------------------------------------------

const AudioStatus& Audio::start(int period_frames) {
  // Only the first call opens an output; later ones return its status and ignore their period.
  if (!started_) {
    started_ = true;
    output_.start(mixer_, period_frames);
  }
  return output_.status();
}

void Audio::clock_by_frames(int period_frames) {
  // Ends the device or thread first, or it would go on pulling audio from the mixer beside
  // advance().
  output_.stop();
  started_ = true;  // a later start() must not open a device under the frame clock
  frame_clocked_ = true;
  period_ = std::clamp(period_frames, 64, 8192);
  scratch_.assign(period_ * 2, 0.f);
  frames_due_ = 0;
  mixer_.set_clock([this] { return virtual_time_; });
}

void Audio::advance(double seconds) {
  if (!frame_clocked_ || !(seconds > 0)) return;
  frames_due_ += seconds * mixer_.rate();
  auto due = static_cast<int64_t>(frames_due_);
  frames_due_ -= static_cast<double>(due);
  while (due > 0) {
    int n = static_cast<int>(std::min<int64_t>(due, period_));
    mixer_.mix(scratch_.data(), n);
    virtual_time_ += static_cast<double>(n) / mixer_.rate();
    due -= n;
  }
}

// Built on the first call and shared by the whole process.
Audio& audio() {
  static Audio a;
  return a;
}

}  // namespace platform
