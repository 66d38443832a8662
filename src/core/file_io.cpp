/*
 * Reads whole files into memory and replaces whole files through a temporary sibling. Both
 * functions report failure by their return value and, when the caller passes an error string, fill
 * it with a message naming the path.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace core {

std::optional<std::string> read_file(const std::string& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string data;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  return data;
}

bool write_file_atomic(const std::string& path, std::string_view data, std::string* error) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // In the target's own directory, so the rename stays within one file system; the random suffix
  // keeps concurrent writers apart.
  std::string tmp = path + ".tmp" + std::to_string(rng() % 1000000000ULL);
  auto fail = [&](const char* what) {
    if (error)
      *error = std::string("cannot write ") + path + ": " + what + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t off = 0;
  while (off < data.size()) {
    ssize_t w = ::write(fd, data.data() + off, data.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail("write");
    }
    // A write may take only part of the data, so the loop goes on from what was taken.
    off += static_cast<size_t>(w);
  }
  // Flushed before the rename, so the final name is not given to data still waiting to reach the
  // disk.
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("flush");
  }
  if (::close(fd) != 0) return fail("close");
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename");
  return true;
}

}  // namespace core
