#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "storage/book_store.h"
#include "storage/compression.h"
#include "storage/encodings.h"
#include "storage/scrambling.h"
#include "storage/str_bin.h"

namespace tomel {
namespace {

// A book object without a window whose listener records what the store told it.
class TestStore : public TBookStore, private TBookListener {
 public:
  TestStore() { SetListener(this); }

  std::optional<std::string> typed;  // what the password prompt answers; nullopt cancels
  std::optional<std::string> alternative;  // a second form of the same answer
  int prompts = 0;
  int commits = 0;
  int loads = 0;
  int titleChanges = 0;
  std::pair<int, int> loadedSize{0, 0};

 private:
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    ++prompts;
    if (!typed) return false;
    candidates.push_back(*typed);
    if (alternative) candidates.push_back(*alternative);
    return true;
  }
  void CommitChapter() override { ++commits; }
  void BookLoaded(int width, int height) override {
    ++loads;
    loadedSize = {width, height};
  }
  void TitleChanged() override { ++titleChanges; }
};

const std::string kTemplate(BookOffset, '\0');

std::unique_ptr<TestStore> SampleBook(int chapters = 3) {
  auto store = std::make_unique<TestStore>();
  store->Clear();
  TTomelInfo& info = store->Book.Info;
  info.ListHeight = 123;
  info.ListColor = 0x112233;
  info.WindowColor = 0x445566;
  info.Link = "http://example.com/";
  info.Link2 = "mailto:someone@example.com";
  info.WordWrap = false;
  info.NumberChapters = true;
  info.AllowCopy = true;
  info.AllowPrint = false;
  info.AllowFind = true;
  store->WindowWidth = 640;
  store->WindowHeight = 480;
  store->Book.Count = chapters;
  for (int i = 0; i < chapters; ++i) {
    store->Book.Titles[i] = i == 1 ? "" : "Chapter " + std::to_string(i);
    store->Book.Body(i) = i == 2 ? std::string(3000, static_cast<char>('a' + i % 26)) : "body " + std::to_string(i);
    store->Book.TitleColors[i] = static_cast<TColorRef>(i);
    store->Book.PageColors[i] = static_cast<TColorRef>(0xFFFFFF - i);
  }
  store->TemplateData = kTemplate;
  return store;
}

std::string Written(TBookStore& store) {
  std::string out;
  EXPECT_TRUE(store.SaveToData(0, out)) << store.StatusText;
  EXPECT_EQ(store.StatusText, "OK");
  return out;
}

void ExpectSameBook(const TBookStore& a, const TBookStore& b) {
  const TTomelInfo& x = a.Book.Info;
  const TTomelInfo& y = b.Book.Info;
  EXPECT_EQ(x.ListHeight, y.ListHeight);
  EXPECT_EQ(x.ListColor, y.ListColor);
  EXPECT_EQ(x.WindowColor, y.WindowColor);
  EXPECT_EQ(x.Link, y.Link);
  EXPECT_EQ(x.Link2, y.Link2);
  EXPECT_EQ(x.WordWrap, y.WordWrap);
  EXPECT_EQ(x.NumberChapters, y.NumberChapters);
  EXPECT_EQ(x.AllowCopy, y.AllowCopy);
  EXPECT_EQ(x.AllowPrint, y.AllowPrint);
  EXPECT_EQ(x.AllowFind, y.AllowFind);
  EXPECT_EQ(x.EditPasswordOnly, y.EditPasswordOnly);
  EXPECT_EQ(a.WindowWidth, b.WindowWidth);
  EXPECT_EQ(a.WindowHeight, b.WindowHeight);
  ASSERT_EQ(a.Book.Count, b.Book.Count);
  for (int i = 0; i < a.Book.Count; ++i) {
    EXPECT_EQ(a.Book.Titles[i], b.Book.Titles[i]) << i;
    EXPECT_EQ(a.Book.Body(i), b.Book.Body(i)) << i;
    EXPECT_EQ(a.Book.TitleColors[i], b.Book.TitleColors[i]) << i;
    EXPECT_EQ(a.Book.PageColors[i], b.Book.PageColors[i]) << i;
  }
}

// The offsets at which each record of the stream starts, and the stream's end.
std::vector<std::size_t> RecordStarts(const std::string& file) {
  std::vector<std::size_t> starts;
  std::size_t at = BookOffset;
  while (at < file.size()) {
    starts.push_back(at);
    const auto type = static_cast<unsigned char>(file[at]);
    if (type & 0x01) {
      at += 2 + std::size_t{static_cast<unsigned char>(file[at + 1])};
    } else {
      at += 5 + static_cast<std::size_t>(BytesToCardinal(std::string_view(file).substr(at + 1, 4)));
    }
  }
  starts.push_back(at);
  return starts;
}

TEST(Container, RoundTrip) {
  auto original = SampleBook();
  std::string file = Written(*original);
  EXPECT_EQ(file.substr(0, BookOffset), kTemplate);

  TestStore copy;
  copy.ReadOnlyMode = true;
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  ExpectSameBook(*original, copy);
  EXPECT_EQ(copy.prompts, 0);
  EXPECT_EQ(copy.commits, 1);
  EXPECT_EQ(copy.loads, 1);
  EXPECT_EQ(copy.loadedSize, std::make_pair(640, 480));
}

TEST(Container, OneCommitPerSave) {
  auto store = SampleBook();
  const int before = store->commits;
  Written(*store);
  EXPECT_EQ(store->commits, before + 1);
  std::string direct;
  ASSERT_TRUE(store->WriteContainer(0, direct));
  EXPECT_EQ(store->commits, before + 1);
}

TEST(Container, RecordLayout) {
  auto store = SampleBook(1);
  const std::string file = Written(*store);
  const std::string stream = file.substr(BookOffset);
  const std::string expectedStart = std::string("\x11\x01v\x11\x09Tomel 3.1\x11\x03vcc\x11\x01" "0\x11\x02vc\x11\x08", 28);
  EXPECT_EQ(stream.substr(0, expectedStart.size()), expectedStart);
  EXPECT_EQ(stream.substr(stream.size() - 7), std::string("\x11\x05*END*"));
  // Titles and bodies are compressed, then scrambled.
  const std::vector<std::size_t> starts = RecordStarts(file);
  const auto typeAt = [&](std::size_t record) { return static_cast<unsigned char>(file[starts[record]]); };
  const std::size_t n = starts.size();
  EXPECT_EQ(typeAt(n - 2), 0x11);  // *END*
  EXPECT_EQ(typeAt(n - 3), 0x71);  // body
  EXPECT_EQ(typeAt(n - 4), 0x71);  // title
}

TEST(Container, LargeBooks) {
  auto original = SampleBook(MaxChapters);
  for (int i = 0; i < MaxChapters; i += 7) {
    original->Book.Titles[i].clear();
    original->Book.Body(i).clear();
  }
  std::string file = Written(*original);
  TestStore copy;
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  ExpectSameBook(*original, copy);
}

// No window shows more than a line of a title or a link: a loaded book keeps
// at most MaxLabelBytes of each, cut between UTF-8 characters, and a huge
// label is never inflated whole.
TEST(Container, TitlesAndLinksAreCutToWhatAWindowShows) {
  auto original = SampleBook(2);
  original->Book.Titles[0] = std::string(MaxLabelBytes - 1, 't') + "\xC3\xA9";  // the cut falls inside é
  original->Book.Titles[1] = std::string(MaxLabelBytes, 'u');
  original->Book.Info.Link = std::string(1 << 20, 'l');
  original->Book.Info.Link2 = "mailto:a@example.org";
  std::string file = Written(*original);
  ASSERT_LT(file.size(), BookOffset + (100u << 10));  // the link is stored compressed
  TestStore copy;
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  EXPECT_EQ(copy.Book.Titles[0], std::string(MaxLabelBytes - 1, 't'));
  EXPECT_EQ(copy.Book.Titles[1], original->Book.Titles[1]);
  EXPECT_EQ(copy.Book.Info.Link, std::string(MaxLabelBytes, 'l'));
  EXPECT_EQ(copy.Book.Info.Link2, "mailto:a@example.org");
  EXPECT_EQ(copy.Book.Body(1), original->Book.Body(1));
}

// A book's own title, author, language and description travel in one "meta"
// record after the settings; a book without them is written as it always was.
TEST(Container, MetadataIsOneRecordThatOtherwiseLeavesTheBookAsItWas) {
  auto plain = SampleBook(2);
  const std::string without = Written(*plain);
  auto described = SampleBook(2);
  TBookMeta& meta = described->Book.Info.Meta;
  meta.Title = "Die Verwandlung \xE2\x80\x94 a \xD7\xA1\xD7\xA4\xD7\xA8";
  meta.Author = "Franz Kafka";
  meta.Language = "de";
  meta.Description = "Line one\nLine two";
  const std::string with = Written(*described);

  // Taking out the name and value of "meta" gives the book without them, byte for byte.
  const std::vector<std::size_t> starts = RecordStarts(with);
  std::size_t at = 0;
  while (at + 1 < starts.size() && with.substr(starts[at], 6) != std::string("\x11\x04meta", 6)) ++at;
  ASSERT_LT(at + 2, starts.size()) << "no meta record";
  EXPECT_EQ(with.substr(0, starts[at]) + with.substr(starts[at + 2]), without);
  EXPECT_EQ(with.substr(starts[at - 2], 4), std::string("\x11\x02" "cn", 4));  // after the settings, before the chapters
  EXPECT_EQ(static_cast<unsigned char>(with[starts[at + 1]]) & 0x60, 0x60);  // compressed and scrambled
  EXPECT_EQ(with.find("Kafka"), std::string::npos);

  TestStore copy;
  std::string file = with;
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  EXPECT_EQ(copy.Book.Info.Meta, meta);
  ExpectSameBook(*described, copy);
  // The next book read without them has none, whatever the last one had.
  file = without;
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  EXPECT_TRUE(copy.Book.Info.Meta.Empty());
  copy.Book.Info.Meta = meta;
  copy.Clear();
  EXPECT_TRUE(copy.Book.Info.Meta.Empty());
}

// A chosen face alone makes the "meta" record; it comes back as chosen, and
// a book read or started afresh has none.
TEST(Container, ChosenFaceTravelsWithTheBook) {
  auto plain = SampleBook(2);
  const std::string without = Written(*plain);
  auto faced = SampleBook(2);
  faced->Book.Info.Face = {"Noto Serif \xE2\x80\x94 Display", 13};
  const std::string with = Written(*faced);
  ASSERT_NE(with, without);

  TestStore copy;
  std::string file = with;
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  EXPECT_EQ(copy.Book.Info.Face, faced->Book.Info.Face);
  EXPECT_TRUE(copy.Book.Info.Meta.Empty());
  ExpectSameBook(*faced, copy);
  copy.TemplateData = kTemplate;
  EXPECT_TRUE(Written(copy) == with) << "written again as it was";
  file = without;
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  EXPECT_TRUE(copy.Book.Info.Face.Empty());
  copy.Book.Info.Face = faced->Book.Info.Face;
  copy.Clear();
  EXPECT_TRUE(copy.Book.Info.Face.Empty());
}

TEST(Container, WithoutTemplateTheBookIsNotReadable) {
  auto store = SampleBook();
  store->TemplateData.clear();
  std::string file = Written(*store);
  TestStore copy;
  EXPECT_FALSE(copy.LoadFromData(file));
  EXPECT_EQ(copy.StatusText, "Unknown format");
}

TEST(Container, Passwords) {
  struct Case {
    const char* what;
    bool editPasswordOnly;
    bool readerMode;
    std::optional<std::string> typed;
    bool opens;
    int prompts;
  } cases[] = {
      {"right password", false, true, "s3cret", true, 1},
      {"wrong password", false, true, "guess", false, 1},
      {"cancelled", false, true, std::nullopt, false, 1},
      {"empty password", false, true, "", false, 1},
      {"edit-only, reader mode", true, true, std::nullopt, true, 0},
      {"edit-only, editing mode, right", true, false, "s3cret", true, 1},
      {"edit-only, editing mode, wrong", true, false, "nope", false, 1},
  };
  for (const Case& c : cases) {
    auto original = SampleBook();
    original->Book.Info.EditPasswordOnly = c.editPasswordOnly;
    original->SetPassword("s3cret");
    std::string file = Written(*original);

    // The reader already holds a book; a refused password must leave it alone.
    auto copy = SampleBook(2);
    copy->Book.Titles[0] = "previous";
    copy->ReadOnlyMode = c.readerMode;
    copy->typed = c.typed;
    EXPECT_EQ(copy->LoadFromData(file), c.opens) << c.what;
    EXPECT_EQ(copy->prompts, c.prompts) << c.what;
    if (c.opens) {
      ExpectSameBook(*original, *copy);
      if (c.prompts > 0) {
        EXPECT_EQ(copy->Password, "s3cret") << c.what;
      }
    } else {
      EXPECT_EQ(copy->StatusText, "Access Denied") << c.what;
      EXPECT_EQ(copy->Book.Count, 2) << c.what;
      EXPECT_EQ(copy->Book.Titles[0], "previous") << c.what;
      EXPECT_EQ(copy->loads, 0) << c.what;
      EXPECT_EQ(copy->Password, "") << c.what;
    }
  }
}

// A store that loads one book after another (the builder does) holds the
// password of the book it holds: a book read without a prompt has none, so
// saving it does not protect it with the password of the book before.
TEST(Container, ABookReadWithoutAPromptHasNoPassword) {
  auto store = SampleBook();
  store->ReadOnlyMode = false;
  store->SetPassword("held");
  auto other = SampleBook(2);
  const std::string unprotected = Written(*other);
  std::string file = unprotected;
  ASSERT_TRUE(store->LoadFromData(file));
  EXPECT_EQ(store->prompts, 0);
  EXPECT_EQ(store->Password, "");
  EXPECT_EQ(Written(*store), unprotected);
}

TEST(Container, EditPasswordOnlyBooksUseTheDefaultKey) {
  auto original = SampleBook();
  original->Book.Info.EditPasswordOnly = true;
  original->SetPassword("s3cret");
  const std::string withPassword = Written(*original);
  original->Book.Info.EditPasswordOnly = false;
  original->SetPassword("");
  original->Book.Info.EditPasswordOnly = true;
  const std::string withoutPassword = Written(*original);
  // Only the digest record differs: the chapters are scrambled alike.
  const std::size_t digestAt = BookOffset + 2 + 1 + 2 + 9 + 2 + 3 + 2 + 1 + 2 + 2 + 2;
  EXPECT_NE(withPassword.substr(digestAt, 8), withoutPassword.substr(digestAt, 8));
  EXPECT_EQ(withPassword.substr(digestAt + 8), withoutPassword.substr(digestAt + 8));
}

TEST(Container, OnlyTheFirst256PasswordCharactersCount) {
  auto original = SampleBook();
  original->SetPassword(std::string(300, 'p'));
  std::string file = Written(*original);

  TestStore copy;
  copy.typed = std::string(256, 'p') + "different tail";
  ASSERT_TRUE(copy.LoadFromData(file)) << copy.StatusText;
  EXPECT_EQ(copy.prompts, 1);
  ExpectSameBook(*original, copy);

  TestStore refused;
  refused.typed = "";
  EXPECT_FALSE(refused.LoadFromData(file));
  EXPECT_EQ(refused.StatusText, "Access Denied");

  // A second form of the answer is tried after the first, in the same prompt.
  TestStore second;
  second.typed = "wrong form";
  second.alternative = std::string(300, 'p');
  ASSERT_TRUE(second.LoadFromData(file)) << second.StatusText;
  EXPECT_EQ(second.prompts, 1);
  EXPECT_EQ(second.Password, std::string(300, 'p'));

  // Without a listener nobody can answer: refused, not opened.
  TBookStore alone;
  EXPECT_FALSE(alone.LoadFromData(file));
  EXPECT_EQ(alone.StatusText, "Access Denied");
}

// Writes a stream by hand after the 414000-byte template.
class StreamBuilder {
 public:
  StreamBuilder() { stream_.Data = kTemplate; }
  StreamBuilder& Name(std::string_view n) { return Check(stream_.WriteName(n, error_)); }
  StreamBuilder& Cardinal(std::string_view n, std::uint32_t v) { return Name(n).Check(stream_.WriteCardinal(v, error_)); }
  StreamBuilder& Bool(std::string_view n, bool v) { return Name(n).Check(stream_.WriteBool(v, error_)); }
  StreamBuilder& Double(std::string_view n, double v) { return Name(n).Check(stream_.WriteDouble(v, error_)); }
  StreamBuilder& Chapter(int index, const std::string& title, const std::string& body) {
    Name("i").Check(stream_.WriteWord(static_cast<std::uint16_t>(index), error_));
    Check(stream_.WriteCardinal(1, error_)).Check(stream_.WriteCardinal(2, error_));
    Check(stream_.WriteValue(title, 0x60, error_));
    return Check(stream_.WriteValue(body, 0x60, error_));
  }
  // Stored bytes of records as they are, after those written so far.
  StreamBuilder& Raw(const std::string& records) {
    Check(stream_.Finish(false, error_));
    stream_.Data += records;
    return *this;
  }
  StreamBuilder& Key(const std::string& key) {
    stream_.Key = key;
    return *this;
  }
  std::string Finish() {
    stream_.Finish(true, error_);
    return stream_.Data;
  }

 private:
  StreamBuilder& Check(bool ok) {
    EXPECT_TRUE(ok);
    return *this;
  }
  TStrBin stream_;
  std::string error_;
};

// A "meta" value as a record stream of `pairs`, its last `cut` bytes left off.
std::string MetaFields(const std::vector<std::pair<std::string, std::string>>& pairs, std::size_t cut = 0) {
  TStrBin fields;
  std::string error;
  for (const auto& [name, value] : pairs) {
    EXPECT_TRUE(fields.WriteName(name, error) && fields.WriteValue(value, 0, error));
  }
  fields.Finish(false, error);
  return cut ? fields.Data.substr(0, fields.Data.size() - cut) : fields.Data;
}

// Loads a book of one chapter ("one") whose "meta" record holds `value`, as
// the writer stores it.
void LoadWithMeta(TestStore& probe, const std::string& value, const std::string& what) {
  std::string file = StreamBuilder()
                         .Name("v").Name("Tomel 3.1").Double("vc", 0).Cardinal("ic", 1)
                         .Key(probe.DefaultKey)
                         .Name("meta").Raw("")
                         .Finish();
  // The value after "meta", as the writer stores it, then one chapter.
  TStrBin tail;
  tail.Key = probe.DefaultKey;
  std::string error;
  ASSERT_TRUE(tail.WriteValue(value, 0x60, error));
  ASSERT_TRUE(tail.Finish(false, error));
  std::string chapter = StreamBuilder().Key(probe.DefaultKey).Chapter(0, "one", "body").Finish().substr(BookOffset);
  file = file.substr(0, file.size() - 7) + tail.Data + chapter;
  ASSERT_TRUE(probe.LoadFromData(file)) << what << ": " << probe.StatusText;
  EXPECT_EQ(probe.Book.Titles[0], "one") << what;
}

// The texts of "meta" are a stream of their own: pairs a later version may add
// are passed over, texts are cut to what a book keeps, and a damaged stream
// keeps the texts read before the damage.
TEST(Container, MetadataReadsWhatItKnowsAndCutsTheRest) {
  struct Case {
    const char* what;
    std::string value;
    TBookMeta expected;
  } cases[] = {
      {"an unknown pair is passed over", MetaFields({{"subtitle", "x"}, {"title", "T"}, {"language", "fr"}}), {"T", "", "fr", ""}},
      {"long texts are cut", MetaFields({{"author", std::string(MaxLabelBytes + 9, 'a')}, {"description", std::string(MaxDescriptionBytes + 100, 'd')}}),
       {"", std::string(MaxLabelBytes, 'a'), "", std::string(MaxDescriptionBytes, 'd')}},
      {"a cut stream keeps what came before", MetaFields({{"title", "Kept"}, {"author", "Lost author"}}, 3), {"Kept", "", "", ""}},
      {"not a stream at all", "plain words", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    TestStore probe;
    LoadWithMeta(probe, c.value, c.what);
    EXPECT_EQ(probe.Book.Info.Meta, c.expected) << c.what;
  }
}

// The face of new text comes from a stranger's book as something the builder
// can use: a short family name of plain characters and a size it can set.
TEST(Container, FaceFromAStrangerIsClampedToWhatCanBeUsed) {
  const std::string family(MaxFaceBytes - 1, 'f');
  struct Case {
    const char* what;
    std::string value;
    TBookFace expected;
  } cases[] = {
      {"as written", MetaFields({{"face", "Gentium Book Plus"}, {"face size", "11"}}), {"Gentium Book Plus", 11}},
      {"with the book's texts", MetaFields({{"title", "T"}, {"face", "Serif"}, {"face size", "14"}}), {"Serif", 14}},
      {"a size too small", MetaFields({{"face", "Serif"}, {"face size", "0"}}), {"Serif", MinFacePoints}},
      {"a size too large", MetaFields({{"face", "Serif"}, {"face size", "99999999999999999999"}}), {"Serif", MaxFacePoints}},
      {"a size that is no number", MetaFields({{"face", "Serif"}, {"face size", "-12"}}), {"Serif", 0}},
      {"a size in decimals", MetaFields({{"face size", "10.5"}}), {"", 0}},
      {"a size alone", MetaFields({{"face size", "9"}}), {"", 9}},
      {"a long family is cut between characters",
       MetaFields({{"face", family + "\xC3\xA9" + std::string(5000, 'x')}, {"face size", "12"}}), {family, 12}},
      {"a family with control characters is dropped", MetaFields({{"face", "Serif\n\x1B[31m"}, {"face size", "12"}}), {"", 12}},
      {"none", MetaFields({{"title", "T"}}), {}},
  };
  for (const Case& c : cases) {
    TestStore probe;
    probe.Book.Info.Face = {"Left over", 20};
    LoadWithMeta(probe, c.value, c.what);
    EXPECT_EQ(probe.Book.Info.Face, c.expected) << c.what;
  }
}

TEST(Container, OlderVersionIsUnscrambledAfterReading) {
  TestStore store;
  const std::string key = store.DefaultKey;
  std::string file = StreamBuilder()
                         .Name("v").Name("Tomel 3.0").Bool("vcc", false).Double("vc", 0).Cardinal("ic", 2)
                         .Key(key)
                         .Chapter(0, ShiftBytes("Old title", key, kShiftSubtract), ShiftBytes("Old body", key, kShiftSubtract))
                         .Chapter(1, "", "")
                         .Finish();
  ASSERT_TRUE(store.LoadFromData(file)) << store.StatusText;
  EXPECT_EQ(store.Book.Titles[0], "Old title");
  EXPECT_EQ(store.Book.Body(0), "Old body");
  EXPECT_EQ(store.Book.Titles[1], "");
}

TEST(Container, ReaderRules) {
  TestStore probe;
  const std::string key = probe.DefaultKey;
  struct Case {
    const char* what;
    std::string file;
    const char* status;
    int count;
  } cases[] = {
      {"count above the limit is cut", StreamBuilder().Name("v").Name("Tomel 3.1").Double("vc", 0).Cardinal("ic", 5000).Finish(), "OK", MaxChapters},
      {"negative count is raised to 0", StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Cardinal("ic", 0xFFFFFFFF).Finish(), "OK", 0},
      {"chapter index at the count", StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Cardinal("ic", 1).Key(key).Chapter(1, "t", "b").Finish(), "Data corrupt", 2},
      {"chapter index 4000", StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Cardinal("ic", 5000).Key(key).Chapter(4000, "t", "b").Finish(), "Data corrupt", 2},
      {"names in capitals", StreamBuilder().Name("Tomel 3.1").Double("VC", 0).Cardinal("IC", 1).Key(key).Chapter(0, "t", "b").Finish(), "OK", 1},
      {"version letter case matters", StreamBuilder().Name("TOMEL 3.1").Double("vc", 0).Finish(), "Unknown format", 2},
      {"no version record", StreamBuilder().Name("v").Finish(), "Unknown format", 2},
      {"version but no digest record", StreamBuilder().Name("v").Name("Tomel 3.1").Bool("vcc", false).Cardinal("ic", 1).Finish(), "Unknown format", 2},
      {"count before the digest is not recognised", StreamBuilder().Name("Tomel 3.1").Cardinal("ic", 3).Double("vc", 0).Finish(), "OK", 0},
      {"a bool of the wrong size", StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Cardinal("cp", 1).Finish(), "Data corrupt", 2},
      {"no end marker", StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Finish().substr(0, BookOffset + 30), "Data corrupt", 2},
  };
  for (Case& c : cases) {
    // Every store holds a book already; a failed read must leave all of it.
    TestStore store;
    store.ReadOnlyMode = true;
    store.Book.Count = 2;
    store.Book.Titles[0] = "previous";
    store.Book.Info.ListHeight = 77;
    store.LoadFromData(c.file);
    EXPECT_EQ(store.StatusText, c.status) << c.what;
    EXPECT_EQ(store.Book.Count, c.count) << c.what;
    if (std::string(c.status) != "OK") {
      EXPECT_EQ(store.Book.Titles[0], "previous") << c.what;
      EXPECT_EQ(store.Book.Info.ListHeight, 77) << c.what;
      EXPECT_EQ(store.loads, 0) << c.what;
    }
  }
}

// A few hundred kilobytes of zlib streams of zeros would inflate to gigabytes:
// the values of one book together get a budget, and past it the load fails as
// if memory had run out, leaving the held book as it was.
TEST(Container, InflatedBytesAreBoundedPerBook) {
  std::string zeros(48 << 20, '\0');
  std::string error;
  ASSERT_TRUE(CompressText(zeros, error, kBareStream));
  const std::string stored = zeros;  // about 220 KB
  ASSERT_LT(stored.size(), 300000u);
  const auto compressedRecord = [&] {
    return std::string(1, '\x22') + CardinalToBytes(static_cast<std::uint32_t>(stored.size())) + stored;
  };
  const auto chapter = [&](int index) {
    std::string records;
    TStrBin s;
    s.WriteName("i", error);
    s.WriteWord(static_cast<std::uint16_t>(index), error);
    s.WriteCardinal(0, error);
    s.WriteCardinal(0, error);
    s.WriteValue("title", 0, error);
    s.Finish(false, error);
    return s.Data + compressedRecord();
  };
  // Two such chapters (96 MiB) are still a book; three (144 MiB) from a file of
  // about 1 MB are not.
  for (const int chapters : {2, 3}) {
    StreamBuilder builder;
    builder.Name("Tomel 3.1").Double("vc", 0).Cardinal("ic", 4);
    for (int i = 0; i < chapters; ++i) builder.Raw(chapter(i));
    std::string file = builder.Finish();
    TestStore store;
    store.Book.Count = 1;
    store.Book.Titles[0] = "kept";
    const bool loaded = store.LoadFromData(file);
    if (chapters == 2) {
      ASSERT_TRUE(loaded) << store.StatusText;
      EXPECT_EQ(store.Book.Body(1).size(), 48u << 20);
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(store.StatusText, "Out of memory");
    EXPECT_EQ(store.Book.Titles[0], "kept");
    EXPECT_EQ(store.Book.Count, 1);
    EXPECT_EQ(store.loads, 0);
  }
}

// A caller may set a smaller budget than the book's size gives (a fuzzer, a
// small machine): the load fails the same way when the book needs more.
TEST(Container, InflateLimitSetByTheCaller) {
  auto original = SampleBook(2);
  original->Book.Body(1) = std::string(200000, 'z');  // compresses to a few hundred bytes
  std::string file = Written(*original);
  const struct {
    std::size_t limit;
    bool loads;
  } cases[] = {{0, true}, {1 << 20, true}, {100000, false}};
  for (const auto& c : cases) {
    TestStore store;
    store.InflateLimit = c.limit;
    EXPECT_EQ(store.LoadFromData(file), c.loads) << c.limit;
    EXPECT_EQ(store.StatusText, c.loads ? "OK" : "Out of memory") << c.limit;
  }
}

TEST(Container, WindowSize) {
  TestStore store;
  std::string file = StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Finish();
  store.WindowWidth = store.WindowHeight = 1000;
  ASSERT_TRUE(store.LoadFromData(file));
  EXPECT_EQ(store.WindowWidth, 300);
  EXPECT_EQ(store.WindowHeight, 300);
}

TEST(Container, CheckOnlyStopsAtTheVersion) {
  auto original = SampleBook();
  std::string file = Written(*original);
  file.resize(file.size() - 40);  // damage the end
  file[1000] = 'x';               // and the program image
  TestStore store;
  EXPECT_TRUE(store.ReadContainer(true, file));
  EXPECT_EQ(store.StatusText, "OK");
  EXPECT_EQ(store.Book.Count, 0);
  EXPECT_FALSE(store.LoadFromData(file));
  EXPECT_EQ(store.StatusText, "Data corrupt");
}

// Cutting the file anywhere gives the message of the stage the reader was in.
TEST(Container, TruncatedBooksReportTheirStage) {
  auto original = SampleBook();
  original->SetPassword("pw");
  const std::string file = Written(*original);
  const std::vector<std::size_t> starts = RecordStarts(file);
  // Records: 0 "v", 1 "Tomel 3.1", 2 "vcc", 3 its flag, 4 "vc", 5 the digest, ...
  std::size_t record = 0;
  for (std::size_t cut = BookOffset; cut < file.size(); ++cut) {
    while (record + 1 < starts.size() && starts[record + 1] <= cut) ++record;
    const std::size_t failing = record;  // the record being read when the data runs out
    const char* expected = failing <= 4 ? "Unknown format" : failing == 5 ? "Access Denied" : "Data corrupt";
    std::string truncated = file.substr(0, cut);
    TestStore store;
    store.typed = "pw";
    store.Book.Count = 1;
    store.Book.Titles[0] = "kept";
    EXPECT_FALSE(store.LoadFromData(truncated)) << cut;
    EXPECT_EQ(store.StatusText, expected) << "cut at " << cut - BookOffset << " in record " << failing;
    EXPECT_EQ(store.Book.Titles[0], "kept");
    EXPECT_EQ(store.Book.Count, 1);
  }
}

TEST(Loading, Files) {
  const auto folder = std::filesystem::temp_directory_path() / ("tomel-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream((folder / name).string(), std::ios::binary) << bytes;
    return (folder / name).string();
  };
  auto original = SampleBook();
  const std::string book = write("book", Written(*original));
  const std::string empty = write("empty", "");
  const std::string shortFile = write("short", std::string(BookOffset, '\0'));
  StreamBuilder legacy;
  std::string legacyFile = std::string(LegacyBookOffset, '\0') +
                           StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Finish().substr(BookOffset);

  const struct {
    std::string path;
    const char* status;
  } cases[] = {
      {book, "OK"},
      {(folder / "missing").string(), "File not found"},
      {empty, "Unexpected error"},
      {shortFile, "Unknown format"},
      {write("legacy", legacyFile), "Unknown format"},
  };
  for (const auto& c : cases) {
    TestStore store;
    EXPECT_EQ(store.LoadFromFile(c.path), std::string(c.status) == "OK") << c.path;
    EXPECT_EQ(store.StatusText, c.status) << c.path;
    EXPECT_EQ(StatusMessage(store.Status), store.StatusText) << c.path;
    if (std::string(c.status) == "OK") {
      EXPECT_EQ(store.FileName, c.path);
      EXPECT_TRUE(store.Saved);
    } else {
      EXPECT_EQ(store.FileName, "") << c.path;
    }
  }
  std::filesystem::remove_all(folder);
}

// Each status has its own message, and a message names its status.
TEST(Loading, StatusMessages) {
  for (int i = 0; i < kStatusCount; ++i) {
    const TStatus status = static_cast<TStatus>(i);
    EXPECT_EQ(StatusOf(StatusMessage(status)), status) << StatusMessage(status);
  }
  EXPECT_EQ(StatusMessage(TStatus::kOk), "OK");
  EXPECT_EQ(StatusMessage(TStatus::kProgramExists), "A program exists with that name\rUse another");
  EXPECT_EQ(StatusOf("something else"), TStatus::kUnexpectedError);
}

TEST(Loading, DetectFormat) {
  TestStore store;
  std::string none;
  std::int64_t offset = 7;
  EXPECT_FALSE(store.DetectFormat(none, offset));
  EXPECT_EQ(store.StatusText, "Unexpected error");
  EXPECT_EQ(offset, 0);
  auto original = SampleBook();
  std::string file = Written(*original);
  EXPECT_TRUE(store.DetectFormat(file, offset));
  EXPECT_EQ(offset, BookOffset);
  EXPECT_EQ(store.Book.Count, 0);  // recognition changes nothing
}

TEST(BookStore, ANewStoreIsANewBook) {
  TBookStore fresh;
  TBookStore cleared;
  cleared.Book.Info.ListHeight = 5;
  cleared.Book.Info.WordWrap = false;
  cleared.Clear();
  const TTomelInfo& a = fresh.Book.Info;
  const TTomelInfo& b = cleared.Book.Info;
  EXPECT_EQ(std::tie(a.ListHeight, a.ListColor, a.WindowColor, a.WordWrap, a.Link, a.AllowCopy),
            std::tie(b.ListHeight, b.ListColor, b.WindowColor, b.WordWrap, b.Link, b.AllowCopy));

  // A book without list height or colour records keeps a new book's values.
  TestStore store;
  std::string file = StreamBuilder().Name("Tomel 3.1").Double("vc", 0).Finish();
  ASSERT_TRUE(store.LoadFromData(file)) << store.StatusText;
  EXPECT_EQ(store.Book.Info.ListHeight, DefaultListHeight);
  EXPECT_EQ(store.Book.Info.ListColor, DefaultListColor);
  EXPECT_EQ(store.Book.Info.WindowColor, DefaultWindowColor);
}

TEST(BookStore, TitleChangesOnlyWhenAValueChanges) {
  TestStore store;
  store.SetSaved(true);
  store.SetPassword("");
  EXPECT_EQ(store.titleChanges, 0);
  store.SetPassword("x");  // also marks the book unsaved
  EXPECT_EQ(store.titleChanges, 2);
  store.SetSaved(false);
  EXPECT_EQ(store.titleChanges, 2);
}

TEST(BookStore, ClearAndDefaults) {
  TestStore store;
  EXPECT_EQ(OpenText(SealText(store.DefaultKey, 0), 0), store.DefaultKey);
  EXPECT_FALSE(store.DefaultKey.empty());
  auto book = SampleBook();
  book->SetPassword("x");
  book->Clear();
  const TTomelInfo& info = book->Book.Info;
  EXPECT_EQ(info.ListHeight, 100);
  EXPECT_EQ(info.ListColor, 13172735u);
  EXPECT_EQ(info.WindowColor, 13168880u);
  EXPECT_TRUE(info.Link.empty());
  EXPECT_TRUE(info.WordWrap);
  EXPECT_FALSE(info.AllowCopy || info.AllowFind || info.AllowPrint || info.NumberChapters || info.EditPasswordOnly);
  EXPECT_EQ(book->Book.Count, 0);
  EXPECT_EQ(book->Book.Titles[0], "");
  EXPECT_EQ(book->Password, "");
  EXPECT_EQ(book->FileName, "Untitled.exe");
  EXPECT_TRUE(book->Saved);
}

}  // namespace
}  // namespace tomel
