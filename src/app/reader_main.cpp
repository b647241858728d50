// The Qt reader: a shared object that the starter (starter/) carries inside
// the reader image and loads once it has checked the image and found a Qt 6
// to run on. Its one entry point takes the starter's TReaderStart.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/form1.h"
#include "app/starter/image_check.h"
#include "app/starter/reader_start.h"
#include "support/desktop_entry.h"
#include "support/paths.h"
#include "support/text_codec.h"

namespace {

// Whether Qt can find any platform plugin: without one, constructing the
// application ends the process with a message only a terminal shows, so the
// starter is told instead and says what to install.
bool PlatformPluginPresent(const char* bookPlugins) {
  QStringList folders;
  if (bookPlugins) folders << QString::fromLocal8Bit(bookPlugins);
  folders << qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  QStringList platformFolders;
  for (const QString& folder : folders) platformFolders << folder + QStringLiteral("/platforms");
  const QString direct = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!direct.isEmpty()) platformFolders << direct;
  for (const QString& folder : platformFolders) {
    if (!QDir(folder).entryList({QStringLiteral("*.so")}, QDir::Files).isEmpty()) return true;
  }
  return false;
}

// The running program's file by the name it was started by: what
// /proc/self/exe names, less the " (deleted)" the kernel adds once the name is
// gone (Qt's applicationFilePath is then empty).
std::string RunningFileName() {
  char name[4096];
  const ssize_t length = ::readlink("/proc/self/exe", name, sizeof name);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof name) {
    return tomel::PathBytes(QCoreApplication::applicationFilePath());
  }
  std::string path(name, static_cast<std::size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] int tomel_reader_main(TReaderStart* start) {
  if (!start || start->version != tomel::kReaderStartVersion) return EXIT_FAILURE;
  // The book's own runtime keeps its plugins beside its libraries; Qt is told
  // so directly rather than through the environment, which programs the
  // reader starts would inherit.
  if (start->pluginFolder) QCoreApplication::addLibraryPath(QString::fromLocal8Bit(start->pluginFolder));
  if (!PlatformPluginPresent(start->pluginFolder)) {
    start->noPlatform = 1;
    return EXIT_FAILURE;
  }
  int argc = start->argc;
  QApplication application(argc, start->argv);
  // Also the class of the reader's windows, which desktop entries name.
  QApplication::setApplicationName(QString::fromLatin1(tomel::kWindowClass));
  tomel::TForm1Options options;
  // The running file by its real name (the title shows it), not /proc/self/exe.
  options.bookPath = RunningFileName();
  // Its bytes from the file the starter runs, whatever has become of its name.
  options.bookSource = "/proc/self/exe";
  options.stateFolder = tomel::StateFolder();
  // An unreadable file is not known to be altered: the book's load then
  // reports it ("File in use").
  const auto check = static_cast<tomel::TImageCheck>(start->imageCheck);
  options.selfCheck = [check] { return check != tomel::TImageCheck::Altered; };
  tomel::TForm1 form(options);
  form.show();
  return QApplication::exec();
}
