// TZipArchive: a ZIP file held in memory (an EPUB), read through libzip.
//
// Nothing is extracted: an entry is inflated into a string, never written.
// Entries are found by their exact name; a name that is absolute, holds a
// ".." or "." part or a backslash, or is not UTF-8 is never found, so it can
// name nothing outside the archive. What an entry claims of its size is not
// believed: reading stops at the caller's limit, and all entries read from
// one archive together inflate to at most InflateBudget bytes.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace tomel::authoring {

class TZipArchive {
 public:
  // Most bytes all entries read from one archive inflate to.
  static constexpr std::size_t kInflateBudget = std::size_t{1} << 30;
  // Most entries an archive may have.
  static constexpr std::size_t kMostEntries = 100'000;

  TZipArchive();
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  // Opens the archive in `bytes`, which must outlive this object. False with
  // the reason in `error` when it is no ZIP file, is damaged or has more than
  // kMostEntries entries.
  bool Open(std::string_view bytes, std::string& error);

  bool Has(const std::string& name) const { return names_.contains(name); }

  // Inflates the entry `name` into `bytes`. False with the reason in `error`
  // ("not found in the archive", "is larger than N MiB", "is damaged or
  // encrypted", "the archive inflates to more than 1024 MiB").
  bool Read(const std::string& name, std::size_t most, std::string& bytes, std::string& error);

  // Whether `name` is one that Read may find (see above).
  static bool IsPlainName(std::string_view name);

 private:
  zip* archive_ = nullptr;
  std::map<std::string, std::size_t, std::less<>> names_;  // entry name -> index, first one of a name
  std::size_t inflated_ = 0;
};

// "is larger than N MiB", as the authoring code says it.
std::string LargerThan(std::size_t bytes);

}  // namespace tomel::authoring
