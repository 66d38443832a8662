/*
 * Reads at most the first 12 bytes of a file and returns the name of the first table entry they
 * fit.
 */
#include "shell/file_format.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <vector>

namespace shell {

namespace {

// File bytes run from 0 to 255, so -1 can't equal one; that is why a Signature holds ints.
constexpr int kAny = -1;
using Signature = std::vector<int>;

struct Entry {
  const char* format;
  std::vector<Signature> alternatives;
};

// Tested in this order: webp and wav share the RIFF head and differ at byte 8.
const std::vector<Entry>& signatures() {
  static const std::vector<Entry> table = {
      {"png", {{137, 80, 78, 71, 13, 10, 26, 10}}},
      {"jpg", {{255, 216, 255}}},
      {"gif", {{71, 73, 70, 56}}},
      {"webp", {{82, 73, 70, 70, kAny, kAny, kAny, kAny, 87, 69, 66, 80}}},
      {"bmp", {{66, 77}}},
      {"wav", {{82, 73, 70, 70, kAny, kAny, kAny, kAny, 87, 65, 86, 69}}},
      {"mp3", {{255, 251}, {255, 243}, {255, 242}, {73, 68, 51}}},
      {"ogg", {{79, 103, 103, 83}}},
      {"flac", {{102, 76, 97, 67}}},
  };
  return table;
}

// A head shorter than the signature never matches, so three bytes can be a jpg but not a png.
bool matches(const Signature& sig, const unsigned char* head, std::size_t n) {
  if (n < sig.size()) return false;
  for (std::size_t i = 0; i < sig.size(); ++i)
    if (sig[i] != kAny && sig[i] != head[i]) return false;
  return true;
}

}  // namespace

std::string detect_file_format(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "无法打开文件: %s\n", path.c_str());
    return "";
  }
  // Twelve bytes cover the longest signatures, webp and wav. A longer one would need a larger
  // buffer, or it could never match.
  std::array<unsigned char, 12> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  // A file under 12 bytes fails the read, yet gcount() still tells how many bytes arrived.
  std::size_t n = static_cast<std::size_t>(in.gcount());
  if (n == 0) {
    std::fprintf(stderr, "文件为空或读取失败\n");
    return "";
  }
  for (const auto& entry : signatures())
    for (const auto& sig : entry.alternatives)
      if (matches(sig, head.data(), n)) return entry.format;
  return kUnknownFormat;
}

}  // namespace shell
