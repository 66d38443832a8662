#pragma once
// The chart reader and file helpers give their reasons in English (scripts and tests read them);
// the app shows them in Chinese. Paths and keys stay as they are.
#include <string>

namespace core {

// The reason with every phrase we know put into Chinese.
std::string chinese_reason(const std::string& reason);

}  // namespace core
