/*
 * Opens the file, notes the facts of its streams, then decodes one video and one audio stream
 * fully into memory so tests can index pictures and samples. Packets are read in file order and
 * handed to the decoder of their stream, and a shared drain step converts whatever frames come
 * out. Both decoders are flushed at the end, before anything is freed.
 */
#pragma once
// Reads an MP4 back through libavformat: stream facts, every picture as RGB, the sound as
// interleaved float.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace videotest {

struct Decoded {
  int video_streams = 0, audio_streams = 0;
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  double fps = 0;
  double video_seconds = 0, audio_seconds = 0;  // from the streams' durations
  int audio_rate = 0, audio_channels = 0;
  std::vector<std::vector<std::uint8_t>> frames;  // RGB24 rows, in presentation order
  std::vector<float> audio;                       // interleaved
};

// `out` should be freshly constructed, because stream counts, frames and samples are added to what
// it holds. `error` must not be null; it is written when the file cannot be opened.
inline bool decode_file(const std::string& path, Decoded& out, std::string* error) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    *error = "cannot open " + path;
    return false;
  }
  avformat_find_stream_info(fmt, nullptr);
  int vi = -1, ai = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    AVStream* st = fmt->streams[i];
    // Durations count in time_base units: 76800 at 1/15360 is 5 seconds. An unset duration is
    // negative in libavformat and gives 0.
    const double d = st->duration > 0 ? st->duration * av_q2d(st->time_base) : 0;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      ++out.video_streams;
      // With several streams of a kind the last one is decoded; the counts reveal that there were
      // more.
      vi = int(i);
      out.width = st->codecpar->width;
      out.height = st->codecpar->height;
      out.fps = av_q2d(st->avg_frame_rate);
      out.video_seconds = d;
      out.video_codec = avcodec_get_name(st->codecpar->codec_id);
    } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      ++out.audio_streams;
      ai = int(i);
      out.audio_rate = st->codecpar->sample_rate;
      out.audio_channels = st->codecpar->ch_layout.nb_channels;
      out.audio_seconds = d;
      out.audio_codec = avcodec_get_name(st->codecpar->codec_id);
    }
  }
  AVCodecContext* dec[2] = {nullptr, nullptr};
  // Slot 0 is video and slot 1 audio, here and in drain; -1 marks a kind the file lacks, whose
  // decoder stays null.
  int index[2] = {vi, ai};
  for (int k = 0; k < 2; ++k) {
    if (index[k] < 0) continue;
    AVCodecParameters* par = fmt->streams[index[k]]->codecpar;
    const AVCodec* c = avcodec_find_decoder(par->codec_id);
    dec[k] = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(dec[k], par);
    avcodec_open2(dec[k], c, nullptr);
  }
  SwsContext* sws = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  auto drain = [&](int k) {
    // A packet may yield no frame or several, so this runs until the decoder wants more input or
    // has ended.
    while (avcodec_receive_frame(dec[k], f) == 0) {
      if (k == 0) {
        // Made on the first picture, when the decoded pixel format is known. The size stays the
        // same; only the colours are converted.
        if (!sws) {
          sws = sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                               AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
          // BT.709 on both sides, from limited range (0) to full range (1), with brightness 0 and
          // contrast and saturation at 1.0 in 16.16 fixed point. swscale's default matrix is
          // BT.601, which would shift the colours.
          sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0,
                                   sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
        }
        std::vector<std::uint8_t> rgb(size_t(f->width) * f->height * 3);
        std::uint8_t* dst[1] = {rgb.data()};
        // Rows are packed without padding: 640 pixels take 1920 bytes.
        int stride[1] = {f->width * 3};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
        out.frames.push_back(std::move(rgb));
      } else {
        const int ch = f->ch_layout.nb_channels;
        // FFmpeg's AAC decoder gives planar float, one array per channel; taking sample i from
        // each channel in turn interleaves them.
        for (int i = 0; i < f->nb_samples; ++i)
          for (int c = 0; c < ch; ++c)
            out.audio.push_back(reinterpret_cast<const float*>(f->extended_data[c])[i]);
      }
      av_frame_unref(f);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    for (int k = 0; k < 2; ++k)
      if (dec[k] && pkt->stream_index == index[k]) {
        avcodec_send_packet(dec[k], pkt);
        drain(k);
      }
    av_packet_unref(pkt);
  }
  for (int k = 0; k < 2; ++k)
    if (dec[k]) {
      // A null packet tells the decoder the input is over, so it releases the frames it still
      // holds for reordering; without it the last pictures could be missing.
      avcodec_send_packet(dec[k], nullptr);
      drain(k);
      avcodec_free_context(&dec[k]);
    }
  // Still null when no picture was decoded, which sws_freeContext accepts.
  sws_freeContext(sws);
  av_frame_free(&f);
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return true;
}

}  // namespace videotest
