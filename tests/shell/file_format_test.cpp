/*
 * Writes byte sequences to extensionless files in a temporary directory, so the format that comes
 * back can rest on content alone.
 */
#include "shell/file_format.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

using namespace shell;

TEST(DetectFileFormat, SignatureTable) {
  TempDir dir;
  // Takes ints because values above 127 would be a narrowing error in a braced list of signed
  // chars.
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
  };
  struct Case {
    std::string bytes, format;
  } cases[] = {
      {bytes({137, 80, 78, 71, 13, 10, 26, 10, 0, 0}), "png"},
      {bytes({255, 216, 255, 224}), "jpg"},
      {"GIF89a", "gif"},
      {"RIFF\x01\x02\x03\x04WEBPVP8 ", "webp"},
      {"RIFF\x01\x02\x03\x04WAVEfmt ", "wav"},
      {"RIFF\x01\x02\x03\x04WEB", kUnknownFormat},  // shorter than the signature
      {"BM....", "bmp"},
      {"ID3\x04", "mp3"},
      {bytes({255, 251, 144}), "mp3"},
      {bytes({255, 242}), "mp3"},
      {bytes({255, 250, 0}), kUnknownFormat},
      {"OggS\0", "ogg"},
      {"fLaC\0\0\0\"", "flac"},
      {"x", kUnknownFormat},
      {"", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string path = dir.write("f" + std::to_string(n++), c.bytes);
    // n has already moved on: a failure in file f0 is reported as 1.
    EXPECT_EQ(detect_file_format(path), c.format) << n;
  }
  // A missing file answers like an empty one, not with kUnknownFormat.
  EXPECT_EQ(detect_file_format(dir.str() + "missing"), "");
}
