/*
 * Reads a ZIP archive held in memory through libzip, keeping an index of entry names so that Read
 * finds entries only by an exact, plain name. Open builds that index once. Read then inflates one
 * entry at a time into a string, charging every byte to inflated_, a budget shared by all reads
 * from the same archive.
 */
#include "authoring/zip_archive.h"

#include <zip.h>

#include <QUtf8StringView>

#include <algorithm>

namespace tomel::authoring {

// Shifting by 20 rounds down to whole MiB: 5,767,168 bytes reads as "5 MiB".
std::string LargerThan(std::size_t bytes) { return "is larger than " + std::to_string(bytes >> 20) + " MiB"; }

TZipArchive::TZipArchive() = default;

TZipArchive::~TZipArchive() {
  // zip_discard closes the archive without writing anything back.
  if (archive_) zip_discard(archive_);
}

bool TZipArchive::IsPlainName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos ||
      !QUtf8StringView(name.data(), static_cast<qsizetype>(name.size())).isValidUtf8()) {
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    // Each part between slashes is checked; an empty part, as in "a//b" or a trailing "/", is
    // allowed.
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "." || part == "..") return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

bool TZipArchive::Open(std::string_view bytes, std::string& error) {
  zip_error_t zipError;
  zip_error_init(&zipError);
  // The buffer source does not take ownership of `bytes`; once zip_open_from_source succeeds, the
  // archive owns the source, and otherwise it is freed here.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
  if (source) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (!archive_) zip_source_free(source);
  }
  if (!archive_) {
    const int code = zip_error_code_zip(&zipError);
    error = code == ZIP_ER_NOZIP ? "is not a ZIP file" : "is a damaged ZIP file (" + std::string(zip_error_strerror(&zipError)) + ")";
    zip_error_fini(&zipError);
    return false;
  }
  zip_error_fini(&zipError);
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0 || static_cast<std::size_t>(count) > kMostEntries) {
    error = "has more than " + std::to_string(kMostEntries) + " entries";
    return false;
  }
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* name = zip_get_name(archive_, i, ZIP_FL_ENC_RAW);
    // Names are read raw, without conversion. emplace keeps the first index when a name repeats,
    // and names that are not plain are never indexed.
    if (name && IsPlainName(name)) names_.emplace(name, static_cast<std::size_t>(i));
  }
  return true;
}

bool TZipArchive::Read(const std::string& name, std::size_t most, std::string& bytes, std::string& error) {
  bytes.clear();
  const auto found = names_.find(name);
  if (!archive_ || found == names_.end()) {
    error = "not found in the archive";
    return false;
  }
  zip_file_t* file = zip_fopen_index(archive_, found->second, 0);
  if (!file) {
    error = "is damaged or encrypted";
    return false;
  }
  constexpr std::size_t kChunk = 256 << 10;
  bool ok = true;
  for (;;) {
    if (bytes.size() > most) {
      error = LargerThan(most);
      ok = false;
      break;
    }
    if (inflated_ >= kInflateBudget) {
      error = "inflates to more than " + std::to_string(kInflateBudget >> 20) + " MiB";
      ok = false;
      break;
    }
    const std::size_t at = bytes.size();
    // Asking for at most one byte beyond `most` lets the next pass detect an oversized entry. With
    // most = 10, an 11-byte entry fills 11 bytes and then fails, while a 10-byte entry reads 10
    // bytes, then 0, and succeeds.
    const std::size_t want = std::min({kChunk, most + 1 - at, kInflateBudget - inflated_});
    bytes.resize(at + want);
    const zip_int64_t got = zip_fread(file, bytes.data() + at, want);
    if (got < 0) {
      error = "is damaged or encrypted";
      ok = false;
      break;
    }
    bytes.resize(at + static_cast<std::size_t>(got));
    inflated_ += static_cast<std::size_t>(got);
    // zip_fread returns 0 at the end of the entry.
    if (got == 0) break;
  }
  zip_fclose(file);
  if (!ok) bytes.clear();
  return ok;
}

}  // namespace tomel::authoring
