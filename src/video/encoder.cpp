/*
 * Encodes BGRA pictures and interleaved stereo samples into an MP4 with FFmpeg, writing to a
 * temporary that is committed only after everything has succeeded. Encoder is the synchronous
 * part: open(), then add_video() and add_audio(), then finish() or abandon(). EncodeWorker puts a
 * queue and one thread in front of it, with a mutex and condition variable guarding the queue,
 * counters and flags. While that thread runs, it alone feeds the encoder; finish() and cancel()
 * join it before touching the encoder again.
 */
#include "video/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/files.h"

namespace video {

namespace {

std::string av_error(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Prefers libx264 and otherwise takes the first H.264 encoder FFmpeg lists; null when there is
// none.
const AVCodec* find_h264() {
  if (const AVCodec* c = avcodec_find_encoder_by_name("libx264")) return c;
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it))
    if (av_codec_is_encoder(c) && c->id == AV_CODEC_ID_H264) return c;
  return nullptr;
}

// The libraries' own lines (x264's statistics, its reasons for refusing) are kept out of the
// terminal and the app; the last complaint joins our own message instead.
std::mutex g_log_mutex;
// Guarded by the mutex because FFmpeg may log from its codec threads.
std::string g_last_complaint;

void quiet_log(void* avcl, int level, const char* fmt, va_list vl) {
  // FFmpeg's levels grow as messages get less serious, so this keeps errors and worse.
  if (level > AV_LOG_ERROR) return;
  char line[512];
  int prefix = 1;
  av_log_format_line(avcl, level, fmt, vl, line, sizeof line, &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::lock_guard lock(g_log_mutex);
  g_last_complaint = text;
}

// Reading also clears the text, so a complaint is not attached to a later, unrelated failure.
std::string take_complaint() {
  std::lock_guard lock(g_log_mutex);
  std::string s = std::move(g_last_complaint);
  g_last_complaint.clear();
  return s;
}

}  // namespace

std::string h264_encoder_name() {
  const AVCodec* c = find_h264();
  return c ? c->name : "";
}

// Owns the FFmpeg objects of one file. The free functions accept null, so a half-built state can
// be dropped at any point in open(). The temporary is a member and is therefore destroyed after
// the destructor body has closed the output.
struct Encoder::State {
  std::optional<base::TempFile> tmp;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* vc = nullptr;
  AVCodecContext* ac = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* vframe = nullptr;
  AVFrame* aframe = nullptr;
  AVPacket* pkt = nullptr;
  bool header = false;
  std::vector<float> pending;  // interleaved samples waiting for a whole AAC frame
  // Counted in samples, matching the audio time base of one over the sample rate.
  std::int64_t audio_pts = 0;

  ~State() {
    sws_freeContext(sws);
    av_frame_free(&vframe);
    av_frame_free(&aframe);
    av_packet_free(&pkt);
    avcodec_free_context(&vc);
    avcodec_free_context(&ac);
    if (fmt) {
      // finish() closes this itself, and avio_closep() nulls the pointer, so it is not closed
      // twice.
      if (fmt->pb) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }
};

Encoder::Encoder() = default;
Encoder::~Encoder() = default;

bool Encoder::fail(const std::string& why) {
  // The first reason is kept; later failures are usually its consequences.
  if (error_.empty()) error_ = why;
  return false;
}

bool Encoder::open(const std::string& target, const EncodeSettings& set, std::string* error) {
  s_ = std::make_unique<State>();
  error_.clear();
  frames_ = 0;
  // Copies the message out before dropping the state, which also frees whatever had been set up so
  // far.
  auto give_up = [&](const std::string& why) {
    fail(why);
    if (error) *error = error_;
    s_.reset();
    return false;
  };
  if (set.width <= 0 || set.height <= 0 || set.fps <= 0)
    return give_up("视频尺寸或帧率无效: " + std::to_string(set.width) + "x" +
                   std::to_string(set.height) + ", " + std::to_string(set.fps) + " fps");
  av_log_set_callback(quiet_log);
  // Drops a complaint left from an earlier encoder.
  take_complaint();
  State& s = *s_;
  s.tmp.emplace(target);
  if (!s.tmp->ok()) return give_up("无法写入视频文件: " + s.tmp->error());

  const AVCodec* vcodec = find_h264();
  if (!vcodec) return give_up("找不到 H.264 编码器（FFmpeg 未带 libx264）");
  codec_name_ = vcodec->name;
  if (avformat_alloc_output_context2(&s.fmt, nullptr, "mp4", s.tmp->path().c_str()) < 0 || !s.fmt)
    return give_up("无法创建 MP4 文件");

  s.vc = avcodec_alloc_context3(vcodec);
  s.vc->width = set.width;
  s.vc->height = set.height;
  // One tick per frame, so a picture's number is its timestamp: at 60 fps, picture 90 is shown at
  // 1.5 seconds.
  s.vc->time_base = AVRational{1, set.fps};
  s.vc->framerate = AVRational{set.fps, 1};
  s.vc->pix_fmt = AV_PIX_FMT_YUV420P;
  s.vc->gop_size = set.fps * 2;  // a key frame every two seconds keeps seeking quick
  // These four fields only label the stream. The conversion set up at the end of open() has to
  // match them, or players will show shifted colours.
  s.vc->color_range = AVCOL_RANGE_MPEG;
  s.vc->colorspace = AVCOL_SPC_BT709;
  s.vc->color_primaries = AVCOL_PRI_BT709;
  s.vc->color_trc = AVCOL_TRC_BT709;
  // Zero lets the codec choose its number of threads.
  s.vc->thread_count = 0;
  // MP4 keeps the codec headers in the container instead of in the packets, and the codec must
  // know this before it is opened.
  if (s.fmt->oformat->flags & AVFMT_GLOBALHEADER) s.vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* vopts = nullptr;
  // Only libx264 gets the preset and quality options. Other encoders get an eighth of a bit per
  // pixel: 1920x1080 at 60 fps comes to 15552000 bits per second.
  if (codec_name_ == "libx264") {
    av_dict_set(&vopts, "preset", set.preset.c_str(), 0);
    av_dict_set_int(&vopts, "crf", std::clamp(set.crf, 0, 51), 0);
  } else {
    // Encoders without a quality scale get a rate for about the same look.
    s.vc->bit_rate = static_cast<std::int64_t>(set.width) * set.height * set.fps / 8;
  }
  int rc = avcodec_open2(s.vc, vcodec, &vopts);
  av_dict_free(&vopts);
  if (rc < 0) {
    // The logged complaint usually says more than the return code, so it is preferred when there
    // is one.
    std::string why = take_complaint();
    return give_up("编码器 " + codec_name_ + " 不接受 " + std::to_string(set.width) + "x" +
                   std::to_string(set.height) + "、每秒 " + std::to_string(set.fps) +
                   " 帧（H.264 要求宽和高都是偶数）: " + (why.empty() ? av_error(rc) : why));
  }
  s.vs = avformat_new_stream(s.fmt, nullptr);
  avcodec_parameters_from_context(s.vs->codecpar, s.vc);
  s.vs->time_base = s.vc->time_base;
  s.vs->avg_frame_rate = s.vc->framerate;

  // Without a sample rate there is no audio stream: s.ac stays null, and add_audio() then accepts
  // and ignores samples.
  if (set.audio_rate > 0) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!acodec) return give_up("找不到 AAC 编码器");
    s.ac = avcodec_alloc_context3(acodec);
    s.ac->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.ac->sample_rate = set.audio_rate;
    av_channel_layout_default(&s.ac->ch_layout, 2);
    s.ac->bit_rate = 192000;
    s.ac->time_base = AVRational{1, set.audio_rate};
    if (s.fmt->oformat->flags & AVFMT_GLOBALHEADER) s.ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(s.ac, acodec, nullptr);
    if (rc < 0) return give_up("AAC 编码器无法打开: " + av_error(rc));
    s.as = avformat_new_stream(s.fmt, nullptr);
    avcodec_parameters_from_context(s.as->codecpar, s.ac);
    s.as->time_base = s.ac->time_base;
    s.aframe = av_frame_alloc();
    s.aframe->format = AV_SAMPLE_FMT_FLTP;
    s.aframe->sample_rate = set.audio_rate;
    av_channel_layout_copy(&s.aframe->ch_layout, &s.ac->ch_layout);
    // A frame size of 0 means the codec takes blocks of any length, so 1024 is used.
    s.aframe->nb_samples = s.ac->frame_size > 0 ? s.ac->frame_size : 1024;
    if (av_frame_get_buffer(s.aframe, 0) < 0) return give_up("内存不足");
  }

  rc = avio_open(&s.fmt->pb, s.tmp->path().c_str(), AVIO_FLAG_WRITE);
  if (rc < 0) return give_up("无法写入视频文件 " + target + ": " + av_error(rc));
  AVDictionary* mopts = nullptr;
  // The index at the front: a shared video starts playing before it has fully arrived.
  av_dict_set(&mopts, "movflags", "+faststart", 0);
  // The streams must exist and the output must be open by now. This call may replace the streams'
  // time bases, which is why write_packets() rescales.
  rc = avformat_write_header(s.fmt, &mopts);
  av_dict_free(&mopts);
  if (rc < 0) return give_up("无法写入视频文件 " + target + ": " + av_error(rc));
  s.header = true;

  s.vframe = av_frame_alloc();
  s.vframe->format = AV_PIX_FMT_YUV420P;
  s.vframe->width = set.width;
  s.vframe->height = set.height;
  if (av_frame_get_buffer(s.vframe, 0) < 0) return give_up("内存不足");
  s.sws = sws_getContext(set.width, set.height, AV_PIX_FMT_BGRA, set.width, set.height,
                         AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s.sws) return give_up("无法转换画面颜色");
  // Full-range RGB into limited-range BT.709, as the stream says.
  sws_setColorspaceDetails(s.sws, sws_getCoefficients(SWS_CS_ITU709), 1,
                           sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
  s.pkt = av_packet_alloc();
  return true;
}

// Drains what the codec has ready. One input frame may yield no packet or several, so EAGAIN
// (wants more input) and EOF (fully flushed) both count as success.
bool Encoder::write_packets(int stream) {
  State& s = *s_;
  AVCodecContext* c = stream == 0 ? s.vc : s.ac;
  AVStream* st = stream == 0 ? s.vs : s.as;
  for (;;) {
    int rc = avcodec_receive_packet(c, s.pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return fail("视频编码失败: " + av_error(rc));
    // From codec ticks to stream ticks: timestamp 30 at 1/60 becomes 7680 in a stream counting
    // 1/15360.
    av_packet_rescale_ts(s.pkt, c->time_base, st->time_base);
    s.pkt->stream_index = st->index;
    // The muxer takes over the packet's data and leaves s.pkt blank, ready for the next round.
    rc = av_interleaved_write_frame(s.fmt, s.pkt);
    if (rc < 0) return fail("无法写入视频文件（磁盘满了？）: " + av_error(rc));
  }
}

bool Encoder::add_video(const std::uint8_t* bgra, int pitch) {
  if (!s_ || !error_.empty()) return false;
  State& s = *s_;
  // The codec may still hold the previous picture's buffer; this gives the frame a fresh one in
  // that case instead of overwriting it.
  if (av_frame_make_writable(s.vframe) < 0) return fail("内存不足");
  const std::uint8_t* src[1] = {bgra};
  const int stride[1] = {pitch};
  sws_scale(s.sws, src, stride, 0, s.vc->height, s.vframe->data, s.vframe->linesize);
  s.vframe->pts = frames_;
  int rc = avcodec_send_frame(s.vc, s.vframe);
  if (rc < 0) return fail("视频编码失败: " + av_error(rc));
  ++frames_;
  return write_packets(0);
}

// Takes up to one codec frame from the front of pending, splits left and right into separate
// planes and fills the rest with zeros. With 300 samples left and blocks of 1024, the last 724 are
// silence.
bool Encoder::encode_audio_block(int samples) {
  State& s = *s_;
  if (av_frame_make_writable(s.aframe) < 0) return fail("内存不足");
  auto* l = reinterpret_cast<float*>(s.aframe->data[0]);
  auto* r = reinterpret_cast<float*>(s.aframe->data[1]);
  const int n = s.aframe->nb_samples;
  for (int i = 0; i < n; ++i) {
    const bool have = i < samples;
    l[i] = have ? s.pending[2 * i] : 0.f;
    r[i] = have ? s.pending[2 * i + 1] : 0.f;
  }
  // Two floats are removed per sample, one for each channel.
  s.pending.erase(s.pending.begin(), s.pending.begin() + 2 * std::min(samples, n));
  s.aframe->pts = s.audio_pts;
  s.audio_pts += n;
  int rc = avcodec_send_frame(s.ac, s.aframe);
  if (rc < 0) return fail("音频编码失败: " + av_error(rc));
  return write_packets(1);
}

bool Encoder::add_audio(const float* interleaved, int frames) {
  if (!s_ || !error_.empty()) return false;
  State& s = *s_;
  if (!s.ac || frames <= 0) return true;
  s.pending.insert(s.pending.end(), interleaved, interleaved + 2 * static_cast<size_t>(frames));
  const int n = s.aframe->nb_samples;
  // Only whole blocks are encoded here: 2500 waiting samples with blocks of 1024 give two blocks,
  // and 452 stay for the next call or finish().
  while (static_cast<int>(s.pending.size() / 2) >= n)
    if (!encode_audio_block(n)) return false;
  return true;
}

// The order is fixed: leftover audio, flushing both codecs, trailer, close, commit. A failure at
// any step drops the state, so the encoder must be opened again afterwards.
bool Encoder::finish(std::string* error) {
  auto done = [&](bool ok) {
    if (!ok && error) *error = error_;
    s_.reset();  // an uncommitted temporary goes with it
    return ok;
  };
  if (!s_) return done(fail("视频文件未打开"));
  if (!error_.empty()) return done(false);
  State& s = *s_;
  // The last partial AAC frame is kept short by the stream's duration, not padded audibly.
  if (s.ac && !s.pending.empty() && !encode_audio_block(static_cast<int>(s.pending.size() / 2)))
    return done(false);
  // A null frame tells the codec that no more input comes, which releases the pictures it was
  // holding back. The general message here does not replace a more exact one already set by
  // write_packets().
  if (avcodec_send_frame(s.vc, nullptr) < 0 || !write_packets(0)) return done(fail("视频编码失败"));
  if (s.ac && (avcodec_send_frame(s.ac, nullptr) < 0 || !write_packets(1)))
    return done(fail("音频编码失败"));
  int rc = av_write_trailer(s.fmt);
  if (rc < 0) return done(fail("无法写入视频文件: " + av_error(rc)));
  // Closing writes out buffered data and can fail, so it is checked before the temporary is
  // committed.
  rc = avio_closep(&s.fmt->pb);
  if (rc < 0) return done(fail("无法写入视频文件: " + av_error(rc)));
  std::string why;
  if (!s.tmp->commit(&why)) return done(fail("无法写入视频文件: " + why));
  return done(true);
}

void Encoder::abandon() { s_.reset(); }

// ---------------------------------------------------------------------------------------------

EncodeWorker::EncodeWorker(int depth) : depth_(std::max(1, depth)) {}

EncodeWorker::~EncodeWorker() { cancel(); }

// The thread starts last, after the pitch and picture size it relies on are set.
bool EncodeWorker::open(const std::string& target, const EncodeSettings& settings,
                        std::string* error) {
  if (!enc_.open(target, settings, error)) return false;
  name_ = enc_.encoder_name();
  // Rows are tightly packed at four bytes per pixel: 1920x1080 has a pitch of 7680 and takes
  // 8294400 bytes.
  pitch_ = settings.width * 4;
  picture_bytes_ = static_cast<size_t>(pitch_) * settings.height;
  thread_ = std::thread([this] { run(); });
  return true;
}

// Reuses a buffer the worker has finished with. It still holds an older picture, so the caller
// must overwrite all of it.
std::vector<std::uint8_t> EncodeWorker::take_buffer() {
  std::lock_guard lock(m_);
  if (!spare_.empty()) {
    auto b = std::move(spare_.back());
    spare_.pop_back();
    return b;
  }
  return std::vector<std::uint8_t>(picture_bytes_);
}

bool EncodeWorker::can_push() const {
  std::lock_guard lock(m_);
  return pictures_waiting_ < depth_ && !failed_;
}

// Returns false when the queue is full, failed or stopped. The picture is passed by value, so a
// buffer moved in is gone even then.
bool EncodeWorker::push_video(std::vector<std::uint8_t> bgra, bool wait) {
  std::unique_lock lock(m_);
  // Failure and stop also end the wait; otherwise a producer could sleep forever on a queue nobody
  // empties.
  if (wait) cv_.wait(lock, [&] { return pictures_waiting_ < depth_ || failed_ || stop_; });
  if (failed_ || stop_ || pictures_waiting_ >= depth_) return false;
  Item it;
  it.pixels = std::move(bgra);
  queue_.push_back(std::move(it));
  ++pictures_waiting_;
  cv_.notify_all();
  return true;
}

// The samples are copied, so the caller may reuse its buffer. Audio does not count towards the
// depth and never waits for room.
bool EncodeWorker::push_audio(const float* interleaved, int frames) {
  std::lock_guard lock(m_);
  if (failed_ || stop_) return false;
  Item it;
  it.audio = true;
  it.samples.assign(interleaved, interleaved + 2 * static_cast<size_t>(std::max(frames, 0)));
  queue_.push_back(std::move(it));
  cv_.notify_all();
  return true;
}

void EncodeWorker::run() {
  for (;;) {
    Item it;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Stop wins over queued items, so finish() has to let the queue run empty before setting it.
      if (stop_) return;
      it = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop; otherwise finish() could see an empty queue while the
      // last item is still being encoded.
      busy_ = true;
    }
    // Encoding happens without the lock, so producers can keep queueing meanwhile.
    bool ok = it.audio ? enc_.add_audio(it.samples.data(), static_cast<int>(it.samples.size() / 2))
                       : enc_.add_video(it.pixels.data(), pitch_);
    std::lock_guard lock(m_);
    busy_ = false;
    if (!it.audio) {
      // Lowered only after encoding, so the depth limit includes the picture in progress.
      --pictures_waiting_;
      ++encoded_;
      spare_.push_back(std::move(it.pixels));
    }
    // The loop keeps running after a failure; the encoder refuses further items at once, so the
    // queue still drains.
    if (!ok) {
      failed_ = true;
      error_ = enc_.error();
    }
    cv_.notify_all();
  }
}

bool EncodeWorker::finish(std::string* error) {
  {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return (queue_.empty() && !busy_) || failed_; });
    stop_ = true;
    cv_.notify_all();
  }
  // After the join, no other thread uses the encoder or changes failed_, so both are used below
  // without the lock.
  if (thread_.joinable()) thread_.join();
  if (failed_) {
    if (error) *error = error_;
    enc_.abandon();
    return false;
  }
  return enc_.finish(error);
}

// Drops the waiting items, but the one being encoded is still completed before the join returns.
// Calling it again, or after finish(), does no harm because the join is conditional.
void EncodeWorker::cancel() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
    queue_.clear();
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  enc_.abandon();
}

std::int64_t EncodeWorker::frames_encoded() const {
  std::lock_guard lock(m_);
  return encoded_;
}

std::string EncodeWorker::error() const {
  std::lock_guard lock(m_);
  return error_;
}

}  // namespace video
