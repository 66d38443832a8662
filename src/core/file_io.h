#pragma once
// File access shared by every writer: whole reads, and atomic writes (temporary file beside the
// target, flushed, renamed over it) so a failed save never leaves a half-written file.
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The whole file, or nullopt with *error set ("cannot read <path>: <reason>").
std::optional<std::string> read_file(const std::string& path, std::string* error = nullptr);

// Writes atomically. On failure the old file is untouched, the temporary is removed, false is
// returned and *error says why.
bool write_file_atomic(const std::string& path, std::string_view data,
                       std::string* error = nullptr);

}  // namespace core
