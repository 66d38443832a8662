#pragma once
// What a run that plays charts sets up once: the settings file, the data directory with its
// demo chart, the saved skin pack, and the audio the play screens use.
#include <string>

namespace play {

// Loads the pack named by "current_skin"; when it cannot be used, the default pack, with a
// warning. False only when even the default pack fails.
// remember false stores nothing (the settings file is left alone).
bool load_saved_skin(bool remember = true);

// Settings, data directory, demo chart and skin. Messages go to DebugLayer.
void prepare_play_runtime();

// Puts the chart's title and level (and its lines' names are never shown) into the font atlas;
// call before the app opens, as the atlas is built then.
void register_chart_texts(const std::string& chart_dir);

// Starts the audio device (or a silent clock, said once) and makes play screens use it.
void use_device_audio();

}  // namespace play
