#pragma once
#include <string>

namespace play {

// Puts the built-in demo chart at charts/testchart/ of the data directory when that folder is
// missing, so a fresh machine has something to play. Returns false (and *error says why) when
// it was needed and could not be made; an existing folder is never touched.
bool ensure_test_chart(std::string* error = nullptr);

}  // namespace play
