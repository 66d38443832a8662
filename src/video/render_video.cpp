/*
 * Runs a video export from the chart to the finished file. open() builds the chart run, the
 * encoder, the drawing threads and the snapshot taker in that order; step() draws frames within a
 * time budget, and complete() drains the threads and then the encoder. The sound drives the clock:
 * mixing a frame's samples moves the screen on to the next frame. A caller either repeats step()
 * and then calls complete(), or calls finish(), which does both and releases everything.
 */
#include "video/render_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/reason_text.h"
#include "play/play_screen.h"
#include "play/render_audio.h"
#include "video/encoder.h"
#include "video/frame_render.h"
#include "video/raster_pool.h"

namespace video {

VideoRender::VideoRender() = default;

VideoRender::~VideoRender() { cancel(); }

bool VideoRender::open(const VideoOptions& o, std::string* error) {
  o_ = o;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    cancel();
    return false;
  };
  if (o.fps <= 0 || o.fps > 240) return fail("帧率应在 1 到 240 之间: " + std::to_string(o.fps));
  if (o.width < 16 || o.height < 16 || o.width > 7680 || o.height > 4320)
    return fail("视频尺寸应在 16x16 到 7680x4320 之间: " + std::to_string(o.width) + "x" +
                std::to_string(o.height));
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::absolute(o.out, ec);
  if (std::filesystem::is_directory(target, ec)) return fail("导出路径是一个文件夹: " + o.out);

  run_ = std::make_unique<play::ChartRun>();
  play::AudioRenderOptions a;
  a.chart_dir = o.chart_dir;
  a.from = o.from;
  a.to = o.to;
  a.song = o.song;
  a.need_song = false;  // a chart without its song still plays, with its hit sounds
  std::string why;
  if (!run_->open(a, &why)) {
    if (!run_->chart_loaded()) return fail("谱面无法播放: " + core::chinese_reason(why));
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "所选时间段（%.2f 秒到 %.2f 秒）内没有可导出的内容，歌曲在 %.2f 秒结束",
                  std::max(0.0, o.from), o.to < 0 ? run_->end() : o.to, run_->end());
    return fail(buf);
  }

  const int rate = run_->rate();
  const double span = (run_->to() - run_->from()) / run_->pitch();  // output seconds
  // Rounded up so that a last partial frame counts: 2.01 s at 60 fps is 120.6, so 121 frames. The
  // 1e-6 keeps rounding noise on an exact 120 from adding one.
  total_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(span * o.fps - 1e-6)));

  EncodeSettings es;
  es.width = o.width;
  es.height = o.height;
  es.fps = o.fps;
  es.crf = o.crf;
  es.preset = o.preset;
  es.audio_rate = rate;
  encoder_ = std::make_unique<EncodeWorker>();
  if (!encoder_->open(target.string(), es, &why)) return fail(why);
  encoder_name_ = encoder_->encoder_name();
  from_ = run_->from();
  to_ = run_->to();

  // Drawing is most of a frame's cost: a few threads share it, leaving cores to the encoder.
  const int threads = std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4);
  // The pool keeps a reference to the encoder, so the encoder has to exist first. 8 hardware
  // threads give 4 drawing threads and a depth of 10; an unknown count, reported as 0, gives 1 and
  // 4.
  pool_ = std::make_unique<RasterPool>(*encoder_, threads, 2 * threads + 2);
  if (!pool_->open(o.width, o.height, &why)) return fail(why);
  snapshots_ = std::make_unique<SnapshotTaker>();
  play::PlayView& view = run_->screen().view();
  view.place({0, 0, double(o.width), double(o.height)});
  // The readout shows the rate the frames are shown at.
  view.hud().set_fps(o.fps);
  // draw_frame() takes its snapshot before it steps, so frame 0 needs a list built here.
  view.build_draw_list();
  next_ = 0;
  audio_done_ = 0;
  finished_ = false;
  started_ = std::chrono::steady_clock::now();
  return true;
}

void VideoRender::draw_frame() {
  // The screen stands at this frame's chart time: take it, then mix the frame's sound, which
  // runs the screen on to the next frame's time.
  std::unique_ptr<FrameSnapshot> frame = pool_->take();
  frame->index = next_;
  snapshots_->take(run_->screen().view(), o_.width, o_.height, *frame);
  pool_->submit(std::move(frame), true);
  // Counted from the start rather than per frame, so rounding does not add up: 48000 Hz at 144 fps
  // ends at 333, 667 and 1000, in blocks of 333, 334 and 333 samples.
  const std::int64_t end =
      static_cast<std::int64_t>(std::llround(double(next_ + 1) * run_->rate() / o_.fps));
  const int n = static_cast<int>(end - audio_done_);
  if (n > 0) {
    run_->step(n);
    encoder_->push_audio(run_->mixed(), n);
    audio_done_ = end;
  }
  ++next_;
}

bool VideoRender::step(double budget, bool wait) {
  if (!run_ || !encoder_) return false;
  const auto start = std::chrono::steady_clock::now();
  do {
    if (!encoder_->error().empty()) return false;
    if (all_drawn()) return true;
    // True here means no error, not that the video is done; without wait a full pool ends the call
    // at once.
    if (!wait && !pool_->can_submit()) return true;
    draw_frame();
  } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
           budget);
  return encoder_->error().empty();
}

bool VideoRender::finish(std::string* error) {
  if (!encoder_) {
    if (error) *error = "视频未开始";
    return false;
  }
  while (!all_drawn())
    if (!step(1.0, true)) break;
  const bool ok = complete(error);
  cancel();
  return ok;
}

bool VideoRender::complete(std::string* error) {
  if (!encoder_ || !pool_ || !all_drawn()) {
    if (error) *error = encoder_ ? encoder_->error() : "视频未开始";
    return false;
  }
  std::string why;
  // drain() first, so that every picture is in the encoder's queue before finish() closes the
  // file.
  const bool ok = pool_->drain() && encoder_->finish(&why);
  if (!ok && error) *error = why.empty() ? encoder_->error() : why;
  finished_ = ok;
  return ok;
}

void VideoRender::cancel() {
  // The encoder first: a drawing thread waiting for room in its queue is let go.
  if (encoder_) encoder_->cancel();
  // The pool's threads use the encoder, so they are joined before it is destroyed.
  pool_.reset();
  encoder_.reset();
  snapshots_.reset();
  run_.reset();
}

std::string VideoRender::error() const { return encoder_ ? encoder_->error() : std::string(); }

VideoProgress VideoRender::progress() const {
  VideoProgress p;
  p.total = total_;
  p.drawn = next_;
  p.encoded = encoder_ ? encoder_->frames_encoded() : (finished_ ? total_ : 0);
  p.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // 300 of 1200 frames in 10 s leave 900 at 1/30 s each, so 30 s; with nothing encoded yet there
  // is no rate to go by.
  if (p.encoded > 0) p.remaining = p.elapsed / double(p.encoded) * double(total_ - p.encoded);
  return p;
}

}  // namespace video
