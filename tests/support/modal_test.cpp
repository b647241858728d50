// The real Qt dialogs behind the modal host, driven as a user would.
#include "support/modal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

namespace tomel {
namespace {

namespace fs = std::filesystem;

// Runs `step` on the modal window other than `previous` that shows up within
// five seconds (polling, as the window appears inside a nested event loop).
void WhenModal(const std::function<void(QWidget*)>& step, QWidget* previous = nullptr, int tries = 250) {
  QTimer::singleShot(20, [step, previous, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == previous) {
      if (tries > 0) WhenModal(step, previous, tries - 1);
      return;
    }
    step(modal);
  });
}

// The save dialog that asks for an existing folder keeps a typed name whose
// folders are missing from being accepted, says why, and makes no folder.
TEST(SaveDialog, AcceptsExistingFoldersOnly) {
  const fs::path root = fs::temp_directory_path() / ("tomel-save-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "books");
  SaveRequest request;
  request.folder = QString::fromStdString(root.string());
  request.fileName = QString::fromStdString((root / "Book").string());
  request.existingFolderOnly = true;

  QString warning;
  bool stayedOpen = false;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The warning opens inside accept(): answer it from there.
    WhenModal(
        [&](QWidget* box) {
          auto* message = qobject_cast<QMessageBox*>(box);
          if (message != nullptr) warning = message->text();
          box->close();
        },
        dialog);
    name->setText(QStringLiteral("newdir/sub/copy"));
    static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    stayedOpen = dialog->isVisible();
    name->setText(QStringLiteral("books/copy"));
    static_cast<QDialog*>(dialog)->accept();  // as its Save button does
  });
  const QString chosen = TQtModal().AskSaveFileName(request);

  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(warning.toStdString(), "The folder does not exist");
  EXPECT_EQ(chosen.toStdString(), (root / "books" / "copy").string());
  EXPECT_FALSE(fs::exists(root / "newdir"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace tomel
