#pragma once
// A small libzip wrapper. libzip stores and reads any entry name, including "../x", "/abs",
// "a\..\b" and "C:x", so every name goes through zip_entry_name_safe before we write or extract
// it. Archives are written under a temporary name and renamed over the target when complete.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

struct zip;

namespace platform {

// False for empty names, absolute paths, backslashes, drive letters ("C:"), "." or ".." parts,
// and NUL bytes. A trailing "/" (a folder entry) is allowed.
bool zip_entry_name_safe(std::string_view name);

struct ZipEntry {
  std::string name;
  std::uint64_t size = 0;  // uncompressed, as the archive claims
  bool is_dir = false;     // the name ends with "/"
};

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool open(const std::string& path, std::string* error = nullptr);
  void close();
  bool is_open() const { return archive_ != nullptr; }

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // Index of the entry with exactly this name, or -1.
  long find(std::string_view name) const;
  // The whole entry, refused when it is larger than max_size.
  std::optional<std::string> read(std::size_t index, std::string* error = nullptr,
                                  std::uint64_t max_size = 1ULL << 30) const;
  // Streams the entry into a file (temporary name, renamed when complete). More than max_size
  // bytes (whatever the archive claims) fail it and leave nothing.
  bool extract_to(std::size_t index, const std::string& path, std::string* error = nullptr,
                  std::uint64_t max_size = UINT64_MAX) const;

 private:
  zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
};

class ZipWriter {
 public:
  ZipWriter() = default;
  ~ZipWriter();  // discards an archive that was not committed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts an archive that will become `path` on commit(); `path` itself is not touched yet.
  bool open(const std::string& path, std::string* error = nullptr);
  bool add(std::string_view name, std::string_view data, std::string* error = nullptr);
  // The file is read when the archive is committed.
  bool add_file(std::string_view name, const std::string& source, std::string* error = nullptr);
  // Writes the archive and renames it over the target.
  bool commit(std::string* error = nullptr);
  void discard();

 private:
  bool check_name(std::string_view name, std::string* error);
  zip* archive_ = nullptr;
  std::string target_;
  std::optional<base::TempFile> temp_;
};

}  // namespace platform
