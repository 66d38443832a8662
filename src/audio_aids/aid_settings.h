#pragma once
// The song aids' choices, kept in the settings' sort "extra" (written with the settings file):
// what stands behind the note timeline, the metronome, keeping the pitch at other music speeds.
namespace audio_aids {

enum class SongView { off = 0, waveform = 1, spectrum = 2 };
SongView song_view();  // waveform when never chosen
void set_song_view(SongView view);
bool metronome_on();  // off when never chosen
void set_metronome_on(bool on);
bool keep_pitch_on();  // off when never chosen: the music speed changes pitch, as it always did
void set_keep_pitch_on(bool on);

}  // namespace audio_aids
