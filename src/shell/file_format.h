#pragma once
// Telling a song or picture's real type from its first bytes, not its name.
#include <string>

namespace shell {

inline constexpr const char* kUnknownFormat = "未知格式";

// "png", "jpg", "gif", "webp", "bmp", "wav", "mp3", "ogg", "flac"; kUnknownFormat when no
// signature matches; "" when the file cannot be opened or is empty (logged to stderr).
std::string detect_file_format(const std::string& path);

}  // namespace shell
