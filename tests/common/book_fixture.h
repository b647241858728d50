// Small books for the viewer tests, written to files in a private folder.
#pragma once

#include <unistd.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/book_store.h"

namespace tomel::testing {

struct ChapterSpec {
  std::string title;
  std::string body;
  TColorRef titleColor = 0x000000;
  TColorRef pageColor = 0xFFFFFF;
};

// A book's settings and chapters; Write gives the file bytes (414000 zeros,
// then the record stream).
struct BookSpec {
  TTomelInfo info;
  std::vector<ChapterSpec> chapters;
  std::string password;
  int width = 500;
  int height = 400;

  BookSpec() {
    info.AllowCopy = info.AllowFind = info.AllowPrint = true;
  }

  std::string Bytes() const {
    TBookStore store;
    store.Book.Info = info;
    store.Book.Count = static_cast<int>(chapters.size());
    for (int i = 0; i < store.Book.Count; ++i) {
      const ChapterSpec& c = chapters[static_cast<std::size_t>(i)];
      store.Book.Titles[i] = c.title;
      store.Book.Body(i) = c.body;
      store.Book.TitleColors[i] = c.titleColor;
      store.Book.PageColors[i] = c.pageColor;
    }
    store.SetPassword(password);
    store.WindowWidth = width;
    store.WindowHeight = height;
    store.TemplateData.assign(static_cast<std::size_t>(BookOffset), '\0');
    std::string out;
    store.SaveToData(0, out);
    return out;
  }
};

inline BookSpec ThreeChapters() {
  BookSpec book;
  book.chapters = {{"Rain", "It rained.\nAll day."},
                   {"", "{\\rtf1\\ansi {\\b Bold} text}"},
                   {"Sun", "The sun came out."}};
  return book;
}

// A private folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("tomel-viewer-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Takes the desktop's place for the given URL schemes while it lives and
// writes down every address handed to it.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  explicit UrlRecorder(QStringList schemes = {"http", "https", "mailto"}) : schemes_(std::move(schemes)) {
    for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~UrlRecorder() override {
    for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
  }

  std::vector<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }

 private:
  QStringList schemes_;
};

}  // namespace tomel::testing
