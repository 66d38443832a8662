#pragma once
// What every line and note of a scene is at the clock, as the JSON text `orvalith state`
// prints: the bytes of nlohmann's dump(1, '\t') of that object, written without building it.
#include <string>

namespace core {

class PlayScene;

std::string state_report(const PlayScene& ps);

}  // namespace core
