// A builder window on the offscreen platform, with a scripted modal host, a
// stand-in reader program and books written to a private folder.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/book_fixture.h"
#include "builder/builder_window.h"
#include "richtext/rich_edit.h"
#include "storage/book_store.h"
#include "common/scripted_modal.h"
#include "support/modal.h"
#include "viewer/tomel.h"

namespace tomel::builder::testing {

using tomel::testing::BookSpec;
using tomel::testing::TempFolder;
using tomel::testing::ThreeChapters;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A store that answers a password prompt with `password`.
class PasswordAnswer : public TBookListener {
 public:
  explicit PasswordAnswer(std::string password) : password_(std::move(password)) {}
  bool PasswordWanted(std::vector<std::string>& candidates) override {
    candidates.push_back(password_);
    return true;
  }

 private:
  std::string password_;
};

// Reads a book file with the tools' store; false when it does not load.
inline bool ReadBook(const std::string& path, TBookStore& store, PasswordAnswer* answer = nullptr) {
  store.ReadOnlyMode = false;
  store.SetListener(answer);
  return store.LoadFromFile(path);
}

// A dialog script that presses the button of the given object name (the
// builder names the buttons of its questions "Save", "Discard", "Cancel", "Yes").
inline TScriptedModal::DialogScript Press(const char* button) {
  return [button](QDialog& dialog) {
    if (auto* pressed = dialog.findChild<QPushButton*>(QString::fromLatin1(button))) pressed->click();
    return dialog.result();
  };
}

class BuilderTest : public ::testing::Test {
 protected:
  BuilderTest() : scope_(modal_) {
    reader_ = folder_.Write("reader", "READER-IMAGE");
    MakeWindow();
  }

  void MakeWindow() {
    window_.reset();
    TBuilderOptions options;
    options.readerProgram = reader_;
    options.runtime = runtime_;
    options.settingsFile = QString::fromStdString(folder_.Path("builder.ini"));
    options.recoveryFolder = RecoveryFolder();
    options.recoveryMilliseconds = recoveryMilliseconds_;
    window_ = std::make_unique<TBuilderWindow>(options);
    window_->show();
  }

  // Writes a book file and opens it in the window.
  std::string OpenBook(const BookSpec& book, const std::string& name = "My Book") {
    const std::string path = folder_.Write(name, book.Bytes());
    EXPECT_TRUE(window_->Open(path)) << name;
    return path;
  }

  // A book's bytes as the builder saves them: behind the stand-in reader.
  std::string BehindOurReader(const std::string& book) const {
    std::string bytes = ReadFile(reader_);
    bytes.resize(static_cast<std::size_t>(BookOffset), '\0');
    return bytes + book.substr(static_cast<std::size_t>(BookOffset));
  }

  // Where the windows of a test keep their recovery copies.
  QString RecoveryFolder() const {
    return recoveryFolder_.isEmpty() ? QString::fromStdString(folder_.Path("recovery")) : recoveryFolder_;
  }

  TTomel& Viewer() { return window_->Viewer(); }
  richtext::TRichEdit& Text() { return window_->TextEdit(); }

  // Types at the end of the chapter shown, as the user would.
  void TypeAtEnd(const QString& text) {
    Text().moveCursor(QTextCursor::End);
    Text().insertPlainText(text);
  }

  TempFolder folder_;
  TScriptedModal modal_;
  ScopedModal scope_;
  std::string reader_;
  // What a portable book is saved with; empty: this machine's Qt runtime.
  std::string runtime_;
  QString recoveryFolder_;
  int recoveryMilliseconds_ = kRecoveryMilliseconds;
  std::unique_ptr<TBuilderWindow> window_;
};

}  // namespace tomel::builder::testing
