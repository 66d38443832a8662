/*
 * Reads and writes zip files through libzip. A ZipReader lists the entries once on opening and
 * then serves them by index, into memory or to a file. A ZipWriter collects entries on a handle
 * opened at a temporary path, and commit writes them out and moves the result over the target.
 * Both report failure by return value, with the text in an optional error string, and let go of an
 * open handle in their destructor.
 */
#include "platform/zip_archive.h"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"

namespace platform {

namespace {

void set(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string zip_error_text(zip_t* z) { return z ? zip_strerror(z) : "unknown error"; }

}  // namespace

bool zip_entry_name_safe(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // One trailing slash is dropped, so "a/b/" is checked as the parts "a" and "b".
  if (name.back() == '/') name.remove_suffix(1);
  if (name.empty()) return false;
  // Every part must be a plain name: no "..", no "\" (a separator on some systems), no "C:".
  while (true) {
    // For the last part find gives npos, and substr(0, npos) takes all that is left, so that part
    // is checked too before true is returned.
    size_t slash = name.find('/');
    if (!base::is_plain_name(name.substr(0, slash))) return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

ZipReader::~ZipReader() { close(); }

void ZipReader::close() {
  // zip_discard frees the handle without writing. Clearing entries_ as well makes old indexes fail
  // the range check in read and extract_to.
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
  entries_.clear();
}

bool ZipReader::open(const std::string& path, std::string* error) {
  close();
  int code = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive_) {
    // zip_open gives only a number, so a zip_error_t is built to get its text. The message is
    // copied before zip_error_fini releases it.
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    set(error, std::string("cannot open ") + path + " as a zip archive: " + zip_error_strerror(&e));
    zip_error_fini(&e);
    return false;
  }
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry whose details cannot be read is still added, with an empty name and size 0.
    // Skipping it would shift the later ones, and an index into entries_ must stay the index
    // libzip uses.
    ZipEntry entry;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) == 0 &&
        st.name) {
      entry.name = st.name;
      if (st.valid & ZIP_STAT_SIZE) entry.size = st.size;
    }
    entry.is_dir = !entry.name.empty() && entry.name.back() == '/';
    entries_.push_back(std::move(entry));
  }
  return true;
}

// The first of several equal names wins.
long ZipReader::find(std::string_view name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return static_cast<long>(i);
  return -1;
}

std::optional<std::string> ZipReader::read(std::size_t index, std::string* error,
                                           std::uint64_t max_size) const {
  if (!archive_ || index >= entries_.size()) {
    set(error, "no such entry");
    return std::nullopt;
  }
  zip_file_t* f = zip_fopen_index(archive_, index, 0);
  if (!f) {
    set(error, "cannot read " + entries_[index].name + ": " + zip_error_text(archive_));
    return std::nullopt;
  }
  std::string data;
  char buf[1 << 16];
  zip_int64_t n;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) {
    // Counts the bytes that really arrive, and does so before the append, so data never grows
    // beyond max_size. An entry of exactly max_size bytes passes.
    if (data.size() + static_cast<size_t>(n) > max_size) {
      zip_fclose(f);
      set(error, entries_[index].name + " is too large");
      return std::nullopt;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  bool bad = n < 0;
  // The text belongs to the open entry, so it is copied before zip_fclose.
  std::string why = bad ? zip_file_strerror(f) : "";
  zip_fclose(f);
  if (bad) {
    set(error, "cannot read " + entries_[index].name + ": " + why);
    return std::nullopt;
  }
  return data;
}

bool ZipReader::extract_to(std::size_t index, const std::string& path, std::string* error,
                           std::uint64_t max_size) const {
  if (!archive_ || index >= entries_.size()) {
    set(error, "no such entry");
    return false;
  }
  zip_file_t* f = zip_fopen_index(archive_, index, 0);
  if (!f) {
    set(error, "cannot read " + entries_[index].name + ": " + zip_error_text(archive_));
    return false;
  }
  base::TempFile out(path);
  if (!out.ok()) {
    set(error, out.error());
    zip_fclose(f);
    return false;
  }
  char buf[1 << 16];
  zip_int64_t n;
  bool ok = true;
  std::uint64_t written = 0;
  while ((n = zip_fread(f, buf, sizeof buf)) > 0) {
    // The piece is counted before it is written. With max_size 100000 and full reads, the first
    // leaves written at 65536; the second makes it 131072 and ends the loop unwritten.
    if ((written += static_cast<std::uint64_t>(n)) > max_size) {
      ok = false;
      set(error, entries_[index].name + " is larger than allowed");
      break;
    }
    if (!out.write(std::string_view(buf, static_cast<size_t>(n)), error)) {
      ok = false;
      break;
    }
  }
  if (ok && n < 0) {
    ok = false;
    set(error, "cannot read " + entries_[index].name + ": " + zip_file_strerror(f));
  }
  zip_fclose(f);
  return ok && out.commit(error);
}

ZipWriter::~ZipWriter() { discard(); }

// Drops the libzip handle before the temporary file it was opened on. With nothing open it has no
// effect, so open and the destructor can call it freely.
void ZipWriter::discard() {
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
  temp_.reset();
}

bool ZipWriter::open(const std::string& path, std::string* error) {
  discard();
  target_ = path;
  temp_.emplace(path);
  if (!temp_->ok()) {
    set(error, temp_->error());
    temp_.reset();
    return false;
  }
  int code = 0;
  // ZIP_TRUNCATE makes libzip ignore whatever the temporary file holds and start with no entries.
  archive_ = zip_open(temp_->path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    set(error, "cannot write " + path + ": " + zip_error_strerror(&e));
    zip_error_fini(&e);
    temp_.reset();
    return false;
  }
  return true;
}

bool ZipWriter::check_name(std::string_view name, std::string* error) {
  if (!archive_) {
    set(error, "archive not open");
    return false;
  }
  // The name check comes first because it rejects an empty name, on which back() is undefined.
  // Folder names pass it but are refused here.
  if (!zip_entry_name_safe(name) || name.back() == '/') {
    set(error, "unsafe entry name: " + std::string(name));
    return false;
  }
  return true;
}

bool ZipWriter::add(std::string_view name, std::string_view data, std::string* error) {
  if (!check_name(name, error)) return false;
  // libzip reads the data only when the archive is closed, when the caller's view may be gone, so
  // it gets its own copy. Empty data still asks for one byte, because malloc(0) may return null
  // and look like a lack of memory.
  void* copy = std::malloc(data.empty() ? 1 : data.size());
  if (!copy) {
    set(error, "out of memory");
    return false;
  }
  if (!data.empty()) std::memcpy(copy, data.data(), data.size());
  // The last argument lets libzip free the copy together with the source. If no source is made,
  // the copy is still ours to free.
  zip_source_t* src = zip_source_buffer(archive_, copy, data.size(), 1);
  if (!src) {
    std::free(copy);
    set(error, zip_error_text(archive_));
    return false;
  }
  std::string n(name);
  if (zip_file_add(archive_, n.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    // Only a successful zip_file_add takes over the source, so on failure it is freed here.
    zip_source_free(src);
    set(error, "cannot add " + n + ": " + zip_error_text(archive_));
    return false;
  }
  return true;
}

bool ZipWriter::add_file(std::string_view name, const std::string& source, std::string* error) {
  if (!check_name(name, error)) return false;
  zip_source_t* src = zip_source_file(archive_, source.c_str(), 0, -1);
  if (!src) {
    set(error, "cannot read " + source + ": " + zip_error_text(archive_));
    return false;
  }
  std::string n(name);
  if (zip_file_add(archive_, n.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(src);
    set(error, "cannot add " + n + ": " + zip_error_text(archive_));
    return false;
  }
  return true;
}

bool ZipWriter::commit(std::string* error) {
  if (!archive_) {
    set(error, "archive not open");
    return false;
  }
  // An archive with no entries is not written by libzip at all; give it an empty file instead.
  bool empty = zip_get_num_entries(archive_, 0) == 0;
  // Entry data is read and written at this point. On failure libzip keeps the handle, so discard
  // has to free it.
  if (zip_close(archive_) != 0) {
    set(error, "cannot write " + target_ + ": " + zip_error_text(archive_));
    discard();
    return false;
  }
  // A successful zip_close has freed the handle; a pointer left here would make discard free it
  // again.
  archive_ = nullptr;
  if (empty) {
    // libzip removed the file it would have left empty. The end-of-central-directory record
    // alone is a valid, empty zip.
    static const char eocd[22] = {'P', 'K', 5, 6};
    temp_.emplace(target_);
    if (!temp_->ok() || !temp_->write(std::string_view(eocd, sizeof eocd), error)) {
      if (!temp_->ok()) set(error, temp_->error());
      discard();
      return false;
    }
  }
  bool ok = temp_->commit(error);
  temp_.reset();
  return ok;
}

}  // namespace platform
