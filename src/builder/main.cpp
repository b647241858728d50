// tomel-builder: the authors' program. With a path it opens that book, a
// book.json manifest or a folder holding one (the reader's Edit command
// starts it so); without one it starts a new book.
#include <QApplication>
#include <QCommandLineParser>

#include <cstring>

#include "builder/builder_window.h"
#include "support/language.h"
#include "support/text_codec.h"

namespace {

// The arguments, through the parser; --help and --version print and end here.
QStringList Books(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(tomel::TranslateQ("Makes and edits Tomel books."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("BOOK"),
                               tomel::TranslateQ("A book, a book.json manifest, or a folder holding one."),
                               QStringLiteral("[BOOK]"));
  parser.process(application);
  const QStringList books = parser.positionalArguments();
  if (books.size() > 1) parser.showHelp(2);
  return books;
}

// Whether the command line only asks for text, which needs no display.
bool TextOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"}) {
      if (std::strcmp(argv[i], option) == 0) return true;
    }
  }
  return false;
}

void Name() {
  // The window class, which the desktop entry names as StartupWMClass.
  QCoreApplication::setApplicationName(QStringLiteral("tomel-builder"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TOMEL_VERSION));
}

}  // namespace

int main(int argc, char** argv) {
  if (TextOnly(argc, argv)) {
    QCoreApplication application(argc, argv);
    Name();
    Books(application);
    return 0;
  }
  QApplication application(argc, argv);
  Name();
  const QStringList books = Books(application);
  tomel::builder::TBuilderWindow window;
  window.show();
  // Work a builder that was killed left behind comes first; a book that does
  // not open leaves the new book in place, after saying why.
  if (!window.OfferRecovery() && !books.isEmpty()) window.Open(tomel::PathBytes(books.front()));
  return QApplication::exec();
}
