/*
 * Stores the song aids' choices as numbers through Option, with no copy held here, so each getter
 * asks the settings again.
 */
#include "audio_aids/aid_settings.h"

#include "core/settings.h"

namespace audio_aids {

namespace {
bool flag(const char* id) { return Option.get_number("extra", id, 0) != 0; }
void set_flag(const char* id, bool on) { Option.set_value("extra", id, on ? 1.0 : 0.0); }
}  // namespace

SongView song_view() {
  const double v = Option.get_number("extra", "editor_song_view", 1);
  // Any stored number other than 0 or 2 reads as waveform, so an unknown value still gives a valid
  // view.
  return v == 0 ? SongView::off : v == 2 ? SongView::spectrum : SongView::waveform;
}

void set_song_view(SongView view) {
  Option.set_value("extra", "editor_song_view", static_cast<double>(static_cast<int>(view)));
}

bool metronome_on() { return flag("editor_metronome"); }
void set_metronome_on(bool on) { set_flag("editor_metronome", on); }
bool keep_pitch_on() { return flag("editor_keep_pitch"); }
void set_keep_pitch_on(bool on) { set_flag("editor_keep_pitch", on); }

}  // namespace audio_aids
