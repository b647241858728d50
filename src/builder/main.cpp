// tomel-builder: the authors' program. With a path it opens that book, a
// book.json manifest or a folder holding one (the reader's Edit command
// starts it so); without one it starts a new book.
#include <QApplication>
#include <QCommandLineParser>

#include "builder/builder_window.h"
#include "support/language.h"
#include "support/text_codec.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The window class, which the desktop entry names as StartupWMClass.
  QApplication::setApplicationName(QStringLiteral("tomel-builder"));
  QApplication::setApplicationVersion(QStringLiteral(TOMEL_VERSION));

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

  tomel::builder::TBuilderWindow window;
  window.show();
  // A book that does not open leaves the new book in place, after saying why.
  if (!books.isEmpty()) window.Open(tomel::PathBytes(books.front()));
  return QApplication::exec();
}
