// The reader: one program file that is both the reader and its book.
#include <QApplication>

#include "app/form1.h"
#include "app/self_check.h"
#include "support/desktop_entry.h"
#include "support/text_codec.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Also the class of the reader's windows, which desktop entries name.
  QApplication::setApplicationName(QString::fromLatin1(tomel::kWindowClass));
  tomel::TForm1Options options;
  // The running file by its real name (the title shows it), not /proc/self/exe.
  options.bookPath = tomel::PathBytes(QCoreApplication::applicationFilePath());
  options.selfCheck = tomel::OwnImageState;
  tomel::TForm1 form(options);
  form.show();
  return QApplication::exec();
}
