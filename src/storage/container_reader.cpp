// Reading the book container.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "storage/book_store.h"
#include "storage/messages.h"
#include "storage/scrambling.h"
#include "storage/str_bin.h"
#include "storage/text_helpers.h"

namespace tomel {
namespace {

// Lends the caller's bytes to the stream for the length of one read, without copying.
class BorrowedData {
 public:
  BorrowedData(TStrBin& stream, std::string& bytes) : stream_(stream), bytes_(bytes) { stream_.Data.swap(bytes_); }
  ~BorrowedData() { stream_.Data.swap(bytes_); }
  BorrowedData(const BorrowedData&) = delete;
  BorrowedData& operator=(const BorrowedData&) = delete;

 private:
  TStrBin& stream_;
  std::string& bytes_;
};

// The most threads that inflate chapters, and the stored size of the chapters
// below which one thread does it all.
constexpr unsigned kMostThreads = 4;
constexpr std::size_t kParallelFrom = 256 << 10;

// The cores this process may run on.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// A title read for the book: at most MaxLabelBytes, cut between characters.
constexpr std::size_t kLabelRead = MaxLabelBytes + 1;

// Chapter records found in the stream, their titles and bodies not yet
// decoded: decoding waits until the whole stream has been walked, and then
// runs on several threads. A later record for the same index replaces an
// earlier one, which is still decoded once, so that a damaged value anywhere
// fails the book.
class FoundChapters {
 public:
  FoundChapters(TStrBin& stream, TTomelItems& book, bool olderVersion)
      : stream_(stream), book_(book), olderVersion_(olderVersion), slotOf_(MaxChapters, kNone) {}

  bool Add(int index, const TStrBin::TStoredValue& title, const TStrBin::TStoredValue& body, std::string& error) {
    const std::size_t slot = slotOf_[static_cast<std::size_t>(index)];
    if (slot != kNone) {
      std::string replacedTitle;
      std::string replacedBody;
      const Chapter& replaced = chapters_[slot];
      if (!stream_.DecodeValue(replaced.title, kLabelRead, replacedTitle, error) ||
          !stream_.DecodeValue(replaced.body, kMaxValueBytes, replacedBody, error)) {
        return false;
      }
      chapters_[slot] = {index, title, body};
      return true;
    }
    slotOf_[static_cast<std::size_t>(index)] = chapters_.size();
    chapters_.push_back({index, title, body});
    return true;
  }

  // Decodes every chapter into the book; on failure `error` is "Out of
  // memory" when the budget or memory ran out, else "Data corrupt".
  // `progress` is told on the calling thread.
  bool Decode(const std::function<void(int, int)>& progress, std::string& error) {
    std::size_t stored = 0;
    for (const Chapter& c : chapters_) stored += c.body.size;
    unsigned threads = 1;
    if (stored >= kParallelFrom && chapters_.size() > 1) {
      threads = std::clamp(UsableCores(), 1u, kMostThreads);
    }
    std::vector<std::thread> helpers;
    const auto joinAll = [&] {
      for (std::thread& helper : helpers) helper.join();
    };
    try {
      for (unsigned t = 1; t < threads; ++t) {
        try {
          helpers.emplace_back([this] { Work(nullptr); });
        } catch (const std::system_error&) {
          break;  // no thread to be had: fewer do the work
        }
      }
      Work(&progress);
    } catch (...) {
      failed_ = true;
      joinAll();
      throw;
    }
    joinAll();
    if (!failed_) return true;
    error = outOfMemory_ ? msg::kOutOfMemory : msg::kDataCorrupt;
    return false;
  }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  struct Chapter {
    int index;
    TStrBin::TStoredValue title;
    TStrBin::TStoredValue body;
  };

  // Takes chapters one at a time until none is left or one has failed. It
  // runs as a thread's whole body, so nothing thrown may leave it: a throw
  // fails the book with this stage's message ("Out of memory" for memory,
  // else "Data corrupt"). The caller's progress callback is its own and may
  // throw past it.
  void Work(const std::function<void(int, int)>* progress) {
    for (;;) {
      if (failed_) return;
      const std::size_t i = next_.fetch_add(1);
      if (i >= chapters_.size()) return;
      try {
        if (!DecodeOne(chapters_[i])) failed_ = true;
      } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
        failed_ = true;
      } catch (...) {
        failed_ = true;
      }
      const int done = ++done_;
      if (progress && *progress) (*progress)(done, static_cast<int>(chapters_.size()));
    }
  }

  bool DecodeOne(const Chapter& c) {
    std::string error;
    std::string& title = book_.Titles[c.index];
    std::string& body = book_.Body(c.index);
    if (!stream_.DecodeValue(c.title, kLabelRead, title, error) ||
        !stream_.DecodeValue(c.body, kMaxValueBytes, body, error)) {
      if (error == msg::kOutOfMemory) outOfMemory_ = true;
      return false;
    }
    if (olderVersion_) {
      ShiftBytesInPlace(title, stream_.Key, kShiftAdd);
      ShiftBytesInPlace(body, stream_.Key, kShiftAdd);
    }
    CutText(title, MaxLabelBytes);
    return true;
  }

  TStrBin& stream_;
  TTomelItems& book_;
  const bool olderVersion_;
  std::vector<std::size_t> slotOf_;  // index of each chapter's entry in chapters_
  std::vector<Chapter> chapters_;
  std::atomic<std::size_t> next_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> outOfMemory_{false};
};

// The most bytes of a "meta" value read: its texts at their limits, with room
// for their names and lengths.
constexpr std::size_t kMetaRead = 3 * MaxLabelBytes + MaxDescriptionBytes + 256;

// A stored face as a stranger may have written it, made one the builder can
// use: the family cut short and dropped when it holds control characters, the
// size clamped, and not chosen when it is no decimal number.
void ReadFace(std::string& family, const std::string& points, TBookFace& face) {
  CutText(family, MaxFaceBytes);
  const bool controls = std::any_of(family.begin(), family.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (!controls) face.Family.swap(family);
  std::int32_t value = 0;
  for (const char c : points) {
    if (c < '0' || c > '9') return;
    value = std::min(value * 10 + (c - '0'), MaxFacePoints);
  }
  if (!points.empty()) face.Points = std::max(value, MinFacePoints);
}

// The texts of a "meta" value (see book_store.h). Pairs it does not know are
// passed over; a damaged or cut stream ends it with what was read so far.
void ReadMeta(std::string value, TBookMeta& meta, TBookFace& face) {
  meta = {};
  face = {};
  TStrBin fields;
  fields.Data.swap(value);
  std::string name;
  std::string text;
  std::string error;
  std::string family;
  std::string points;
  while (static_cast<std::size_t>(fields.Position) <= fields.Data.size() && fields.ReadName(name, error) &&
         fields.ReadPrefix(MaxDescriptionBytes, text, error)) {
    std::string* field = name == "title"         ? &meta.Title
                         : name == "author"      ? &meta.Author
                         : name == "language"    ? &meta.Language
                         : name == "description" ? &meta.Description
                         : name == "face"        ? &family
                         : name == "face size"   ? &points
                                                 : nullptr;
    if (!field) continue;
    CutText(text, field == &meta.Description ? MaxDescriptionBytes : MaxLabelBytes);
    field->swap(text);
  }
  ReadFace(family, points, face);
}

}  // namespace

bool TBookStore::ReadContainer(bool checkOnly, std::string& bytes) {
  try {
    SetStatus(TStatus::kOutOfMemory);
    TStrBin stream;
    stream.InflateLimit = InflateLimit;
    bool olderVersion = false;
    bool versionSeen = false;
    bool accessGranted = false;
    std::string entered;
    std::optional<std::string> newPassword;  // set when the prompt was answered
    int width = DefaultWindowSize;
    int height = DefaultWindowSize;

    BorrowedData borrowed(stream, bytes);
    stream.Position = BookOffset + 1;
    SetStatus(TStatus::kUnknownFormat);

    // The records fill a staging book that replaces the held one only once the
    // whole stream has been read; it starts with the held book's settings, which
    // records not present leave as they are.
    std::unique_ptr<TTomelItems> staging;
    std::optional<FoundChapters> chapters;
    TTomelInfo info = Book.Info;
    std::string error;
    std::string name;
    // A failed read keeps the message of the stage it happened in, except
    // when the book would not fit into its memory budget.
    const auto Stop = [this](const std::string& readError) {
      if (StatusOf(readError) == TStatus::kOutOfMemory) SetStatus(TStatus::kOutOfMemory);
      return false;
    };
    for (;;) {
      if (!stream.ReadName(name, error)) return Stop(error);

      if (name == CurrentVersion || name == OlderVersion) {
        olderVersion = name == OlderVersion;
        versionSeen = true;
        if (checkOnly) {
          SetStatus(TStatus::kOk);
          return true;
        }
        info.AllowPrint = info.AllowFind = info.AllowCopy = info.EditPasswordOnly = false;
        info.Link.clear();
        info.Link2.clear();
        info.Meta = {};
        info.Face = {};
      }

      if (versionSeen) {
        const std::string key = LowerCaseAscii(name);
        bool ok = true;
        if (key == "vcc") {
          ok = stream.ReadBool(info.EditPasswordOnly, error);
        } else if (key == "vc") {
          SetStatus(TStatus::kAccessDenied);
          double digest = 0;
          if (!stream.ReadDouble(digest, error)) return Stop(error);
          if (digest != 0 && !(info.EditPasswordOnly && ReadOnlyMode)) {
            if (!AskPassword(digest, entered)) return false;
            newPassword = entered;
          }
          SetStatus(TStatus::kDataCorrupt);
          accessGranted = true;
          if (info.EditPasswordOnly) entered.clear();
          stream.Key = ContentKey(entered);
          staging = std::make_unique<TTomelItems>();
          chapters.emplace(stream, *staging, olderVersion);
        } else if (accessGranted) {
          TTomelItems& book = *staging;
          std::int32_t number = 0;
          if (key == "ic") {
            ok = stream.ReadCardinal(number, error);
            book.Count = std::clamp(number, 0, MaxChapters);
          } else if (key == "wc" || key == "lc" || key == "vs") {
            ok = stream.ReadCardinal(number, error);
            if (key == "wc") info.WindowColor = static_cast<TColorRef>(number);
            if (key == "lc") info.ListColor = static_cast<TColorRef>(number);
            if (key == "vs") info.ListHeight = number;
          } else if (key == "ww") {
            ok = stream.ReadCardinal(number, error);
            width = number;
          } else if (key == "wh") {
            ok = stream.ReadCardinal(number, error);
            height = number;
          } else if (key == "wdw") {
            ok = stream.ReadBool(info.WordWrap, error);
          } else if (key == "cp") {
            ok = stream.ReadBool(info.AllowPrint, error);
          } else if (key == "cc") {
            ok = stream.ReadBool(info.AllowCopy, error);
          } else if (key == "cf") {
            ok = stream.ReadBool(info.AllowFind, error);
          } else if (key == "cn") {
            ok = stream.ReadBool(info.NumberChapters, error);
          } else if (key == "link" || key == "link2") {
            std::string& link = key == "link" ? info.Link : info.Link2;
            ok = stream.ReadPrefix(kLabelRead, link, error);
            CutText(link, MaxLabelBytes);
          } else if (key == "meta") {
            std::string meta;
            ok = stream.ReadPrefix(kMetaRead, meta, error);
            if (ok) ReadMeta(std::move(meta), info.Meta, info.Face);
          } else if (key == "i") {
            std::uint16_t index = 0;
            std::int32_t titleColor = 0;
            std::int32_t pageColor = 0;
            ok = stream.ReadWord(index, error) && index < book.Count &&
                 stream.ReadCardinal(titleColor, error) && stream.ReadCardinal(pageColor, error);
            if (ok) {
              book.TitleColors[index] = static_cast<TColorRef>(titleColor);
              book.PageColors[index] = static_cast<TColorRef>(pageColor);
              TStrBin::TStoredValue title;
              TStrBin::TStoredValue body;
              ok = stream.SkipValue(title, error) && stream.SkipValue(body, error) &&
                   chapters->Add(index, title, body, error);
            }
          }
        }
        if (!ok) return Stop(error);
      }

      if (stream.AtEnd()) break;
    }

    // A stream that ends before its password stage has given no book: it fails
    // with the message of the stage it reached.
    if (!versionSeen || !accessGranted) return false;
    // Every chapter is inflated and checked before the book replaces the held one.
    if (!chapters->Decode(OnProgress, error)) return Stop(error);

    staging->Info = info;
    Book.Swap(*staging);
    staging.reset();
    // The password is the new book's: none when it asked for none, not the
    // one of the book held before.
    Password = newPassword.value_or(std::string());
    Version = olderVersion ? OlderVersion : CurrentVersion;
    WindowWidth = width;
    WindowHeight = height;
    SetStatus(TStatus::kOk);
    if (listener_) listener_->BookLoaded(width, height);
    return true;
  } catch (const std::bad_alloc&) {
    SetStatus(TStatus::kOutOfMemory);
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace tomel
