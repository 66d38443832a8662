#pragma once
// Small file helpers the library and the new-chart form share.
#include <string>

namespace shell {

// Copies src to dst through a temporary beside dst, so dst is either whole or untouched.
bool copy_file_atomic(const std::string& src, const std::string& dst, std::string* error);

// A name usable as one folder or file inside charts/: no separators, not "." or "..".
bool is_plain_file_name(const std::string& name);

}  // namespace shell
