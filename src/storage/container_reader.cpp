// Reading the book container.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <utility>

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

}  // namespace

bool TBookStore::ReadContainer(bool checkOnly, std::string& bytes) {
  try {
    SetStatus(TStatus::kOutOfMemory);
    TStrBin stream;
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
          } else if (key == "link") {
            ok = stream.ReadValue(info.Link, error);
          } else if (key == "link2") {
            ok = stream.ReadValue(info.Link2, error);
          } else if (key == "i") {
            std::uint16_t index = 0;
            std::int32_t titleColor = 0;
            std::int32_t pageColor = 0;
            ok = stream.ReadWord(index, error) && index < book.Count &&
                 stream.ReadCardinal(titleColor, error) && stream.ReadCardinal(pageColor, error);
            if (ok) {
              book.TitleColors[index] = static_cast<TColorRef>(titleColor);
              book.PageColors[index] = static_cast<TColorRef>(pageColor);
              ok = stream.ReadValue(book.Titles[index], error) && stream.ReadValue(book.Body(index), error);
            }
            if (ok && olderVersion) {
              book.Titles[index] = ShiftBytes(book.Titles[index], stream.Key, kShiftAdd);
              book.Body(index) = ShiftBytes(book.Body(index), stream.Key, kShiftAdd);
            }
            if (ok && OnProgress) OnProgress(index + 1, book.Count);
          }
        }
        if (!ok) return Stop(error);
      }

      if (stream.AtEnd()) break;
    }

    // A stream that ends before its password stage has given no book: it fails
    // with the message of the stage it reached.
    if (!versionSeen || !accessGranted) return false;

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
