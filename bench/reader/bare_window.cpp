// The yardstick for the reader's start-up: the smallest Qt Widgets program
// that shows a window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.resize(500, 400);
  window.show();
  return QApplication::exec();
}
