// Writing the book container.
#include "storage/book_store.h"
#include "storage/messages.h"
#include "storage/scrambling.h"
#include "storage/str_bin.h"
#include "storage/text_helpers.h"

#include <algorithm>
#include <tuple>

namespace tomel {
namespace {

// The value of the "meta" record: a record stream of its texts, the empty
// ones left out, each cut to what a reader keeps, then the face when chosen.
bool MetaValue(const TBookMeta& meta, const TBookFace& face, std::string& value, std::string& error) {
  // The meta texts go into a record stream of their own, the same name-and-value layout that
  // ReadMeta walks, and the finished bytes are then swapped out as one value.
  TStrBin fields;
  for (const auto& [name, text, most] : {std::tuple{"title", &meta.Title, MaxLabelBytes},
                                         std::tuple{"author", &meta.Author, MaxLabelBytes},
                                         std::tuple{"language", &meta.Language, MaxLabelBytes},
                                         std::tuple{"description", &meta.Description, MaxDescriptionBytes}}) {
    if (text->empty()) continue;
    // Each text is cut in a copy, so the book's own meta stays whole; the limits are the ones
    // ReadMeta cuts to on reading.
    std::string cut = *text;
    CutText(cut, most);
    // Flags 0 store each text plainly: the whole meta value is compressed and scrambled later as a
    // single value.
    if (!fields.WriteName(name, error) || !fields.WriteValue(cut, 0, error)) return false;
  }
  if (!face.Family.empty()) {
    std::string family = face.Family;
    CutText(family, MaxFaceBytes);
    if (!fields.WriteName("face", error) || !fields.WriteValue(family, 0, error)) return false;
  }
  // A size of 0 means none was chosen. Any other size is clamped to the range ReadFace accepts,
  // and written as decimal text because ReadFace gives up on non-digits.
  if (face.Points != 0) {
    const std::string points = IntToText(std::clamp(face.Points, MinFacePoints, MaxFacePoints));
    if (!fields.WriteName("face size", error) || !fields.WriteValue(points, 0, error)) return false;
  }
  if (!fields.Finish(false, error)) return false;
  value.swap(fields.Data);
  return true;
}

}  // namespace

bool TBookStore::WriteContainer(int /*format*/, std::string& output) {
  try {
    output.clear();
    // The status stays "out of memory" until the very end, so every early false return reports it.
    SetStatus(TStatus::kOutOfMemory);

    TStrBin stream;
    stream.Data = TemplateData;
    const TTomelInfo& info = Book.Info;
    int width = WindowWidth;
    int height = WindowHeight;
    // When the listener declines, it may already have changed width and height, so the held size
    // is restored.
    if (listener_ && !listener_->WindowSize(width, height)) {
      width = WindowWidth;
      height = WindowHeight;
    }

    std::string error;
    const auto name = [&](std::string_view n) { return stream.WriteName(n, error); };
    const auto cardinal = [&](std::string_view n, std::uint32_t v) { return name(n) && stream.WriteCardinal(v, error); };
    const auto flag = [&](std::string_view n, bool v) { return name(n) && stream.WriteBool(v, error); };
    const auto compressed = [&](std::string_view n, const std::string& v) {
      return name(n) && stream.WriteValue(v, TStrBin::kCompress, error);
    };

    // Order matters to the reader. It ignores records until it sees the version name. It takes the
    // chapter count, colours and flags only after "vc" has granted access. It rejects any "i"
    // record whose index is not below the "ic" count.
    const bool header = name("v") && name(CurrentVersion) && flag("vcc", info.EditPasswordOnly) &&
                        name("vc") && stream.WriteDouble(PasswordDigest(Password), error) &&
                        cardinal("ic", static_cast<std::uint32_t>(Book.Count)) &&
                        cardinal("wc", info.WindowColor) && cardinal("lc", info.ListColor) &&
                        cardinal("ww", static_cast<std::uint32_t>(width)) &&
                        cardinal("wh", static_cast<std::uint32_t>(height)) &&
                        cardinal("vs", static_cast<std::uint32_t>(info.ListHeight)) &&
                        compressed("link", info.Link) && compressed("link2", info.Link2) &&
                        flag("wdw", info.WordWrap) && flag("cp", info.AllowPrint) &&
                        flag("cc", info.AllowCopy) && flag("cf", info.AllowFind) &&
                        flag("cn", info.NumberChapters);
    if (!header) return false;

    // The key is set only after the header, so the links are compressed but not scrambled. Like
    // the reader, it uses an empty password when only editing is protected.
    stream.Key = ContentKey(info.EditPasswordOnly ? std::string() : Password);
    constexpr std::uint8_t kSealed = TStrBin::kCompress | TStrBin::kScramble;
    if (!info.Meta.Empty() || !info.Face.Empty()) {
      std::string meta;
      if (!MetaValue(info.Meta, info.Face, meta, error) || !name("meta") || !stream.WriteValue(meta, kSealed, error)) {
        return false;
      }
    }
    // This stops at MaxChapters, because the reader clamps the count there and a 16-bit index
    // holds it.
    for (int i = 0; i < Book.Count && i < MaxChapters; ++i) {
      const bool ok = name("i") && stream.WriteWord(static_cast<std::uint16_t>(i), error) &&
                      stream.WriteCardinal(Book.TitleColors[i], error) &&
                      stream.WriteCardinal(Book.PageColors[i], error) &&
                      stream.WriteValue(Book.Titles[i], kSealed, error) &&
                      stream.WriteValue(Book.Body(i), kSealed, error);
      if (!ok) return false;
      if (OnProgress) OnProgress(i + 1, Book.Count);
    }
    if (!stream.Finish(true, error)) return false;
    output.swap(stream.Data);
    SetStatus(TStatus::kOk);
    return true;
  } catch (...) {
    // Any throw leaves no partial bytes behind for the caller.
    output.clear();
    SetStatus(TStatus::kOutOfMemory);
    return false;
  }
}

}  // namespace tomel
