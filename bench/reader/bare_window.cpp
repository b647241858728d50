// The yardstick for the reader's start-up: the smallest Qt Widgets program
// that shows a window. With --text the window shows one line of text, so it
// pays for the first use of fonts as every program with text does.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.resize(500, 400);
  if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--text")) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A line of text"), &window));
  }
  window.show();
  return QApplication::exec();
}
