#include "authoring/runtime_gather.h"

#include <gnu/libc-version.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <set>

#include "authoring/elf_needs.h"
#include "authoring/failure.h"
#include "authoring/reader_program.h"
#include "speech/read_aloud.h"
#include "storage/file_read.h"

namespace tomel::authoring {
namespace {

// The Qt modules the reader links; the rest of Qt comes in with them.
const char* const kReaderQtLibraries[] = {"libQt6Widgets.so.6", "libQt6PrintSupport.so.6"};

struct PluginGroup {
  const char* folder;
  const char* pattern;
  bool required;
  bool waylandOnly;  // only with a Wayland platform plugin
};

const PluginGroup kPlugins[] = {
    {"platforms", "libqxcb.so", true, false},
    {"platforms", "libqwayland-*.so", false, false},
    {"wayland-shell-integration", "*.so", false, true},
    {"wayland-decoration-client", "*.so", false, true},
    {"wayland-graphics-integration-client", "*.so", false, true},
    {"platforminputcontexts", "*.so", false, false},
    {"printsupport", "*.so", false, false},
    {"imageformats", "libqjpeg.so", false, false},  // the pictures RTF chapters hold: PNG is built in
};

// What a GTK 3 desktop already has, of all that the reader and its plugins
// need: the libraries of that closure found in a Debian 12 minimal system
// with libgtk-3-0 and fonts installed (what a stock GNOME desktop has), and
// the C and C++ libraries, which are never carried. Anything else is carried.
const std::set<std::string>& DesktopLibraries() {
  static const std::set<std::string> kHave = {
      "ld-linux-x86-64.so.2", "linux-vdso.so.1", "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0",
      "librt.so.1", "libresolv.so.2", "libstdc++.so.6", "libgcc_s.so.1",
      "libX11.so.6", "libXau.so.6", "libXdmcp.so.6", "libavahi-client.so.3", "libavahi-common.so.3",
      "libbrotlicommon.so.1", "libbrotlidec.so.1", "libbsd.so.0", "libcap.so.2", "libcom_err.so.2", "libcups.so.2",
      "libdbus-1.so.3", "libexpat.so.1", "libffi.so.8", "libfontconfig.so.1", "libfreetype.so.6",
      "libgcrypt.so.20", "libglib-2.0.so.0", "libgmp.so.10", "libgnutls.so.30", "libgpg-error.so.0",
      "libgraphite2.so.3", "libgssapi_krb5.so.2", "libharfbuzz.so.0", "libhogweed.so.6", "libicudata.so.72",
      "libicui18n.so.72", "libicuuc.so.72", "libidn2.so.0", "libjpeg.so.62", "libk5crypto.so.3",
      "libkeyutils.so.1", "libkrb5.so.3", "libkrb5support.so.0", "liblz4.so.1", "liblzma.so.5", "libmd.so.0",
      "libnettle.so.8", "libp11-kit.so.0", "libpcre2-8.so.0", "libpng16.so.16", "libsystemd.so.0",
      "libtasn1.so.6", "libunistring.so.2", "libuuid.so.1", "libxcb-render.so.0", "libxcb-shm.so.0",
      "libxcb.so.1", "libxkbcommon.so.0", "libz.so.1", "libzstd.so.1",
      // GTK 3's own Wayland support brings these.
      "libwayland-client.so.0", "libwayland-cursor.so.0", "libwayland-egl.so.1",
  };
  return kHave;
}

// The speech engines' own client libraries, which a portable book leaves to
// the desktop: speech-dispatcher's comes with the service, which must run there
// for that engine to speak at all.
const std::set<std::string>& EngineClientLibraries() {
  static const std::set<std::string> kClients = {"libspeechd.so.2"};
  return kClients;
}

std::string FromQ(const QString& text) { return text.toLocal8Bit().toStdString(); }

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  std::string error;
  if (!ReadWholeFile(path, bytes, error)) throw TFailure(path, "cannot read it for the runtime (" + error + ")");
  return bytes;
}

// Runs a program with arguments and returns what it printed; throws when it cannot run.
QString Run(const QString& program, const QStringList& arguments, const char* why) {
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program, arguments);
  if (!process.waitForStarted() || !process.waitForFinished(60000)) {
    throw TFailure("", "--portable: cannot run " + FromQ(program) + " (" + why + ")");
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The shared libraries `path` needs, as the dynamic loader finds them: soname -> path.
void AddNeeds(const std::string& path, std::map<std::string, std::string>& needs) {
  const QString listing = Run(QStringLiteral("ldd"), {QString::fromLocal8Bit(path.c_str())}, "to list libraries");
  for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList words = line.simplified().split(QLatin1Char(' '));
    if (words.size() < 3 || words[1] != QLatin1String("=>")) continue;
    const std::string soname = FromQ(words[0]);
    if (words[2] == QLatin1String("not")) throw TFailure(path, "needs " + soname + ", which this machine lacks");
    needs.emplace(soname, FromQ(words[2]));
  }
}

// The Debian packages the files come from, and their licence texts.
void AddLicences(const std::vector<std::string>& paths, std::vector<TRuntimeInput>& files) {
  if (QStandardPaths::findExecutable(QStringLiteral("dpkg-query")).isEmpty()) {
    throw TFailure("", "--portable: the licence texts of the Qt runtime come from the Debian package database, "
                        "and this machine has none (no dpkg-query)");
  }
  QStringList queries;
  for (const std::string& path : paths) {
    const QString real = QFileInfo(QString::fromLocal8Bit(path.c_str())).canonicalFilePath();
    queries << real;
    // On a merged /usr the package database may name the file without /usr.
    if (real.startsWith(QLatin1String("/usr/lib/"))) queries << real.mid(4);
  }
  std::set<std::string> packages;
  QProcess process;
  process.start(QStringLiteral("dpkg-query"), QStringList{QStringLiteral("-S")} + queries);
  process.waitForFinished(60000);
  for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    if (colon <= 0) continue;
    for (const QString& package : line.left(colon).split(QLatin1String(", "))) {
      packages.insert(FromQ(package.section(QLatin1Char(':'), 0, 0)));
    }
  }
  if (packages.empty()) throw TFailure("", "--portable: the package database names no package for the Qt runtime");
  // Qt's packages share one copyright text: each text travels once, and the
  // list says which package's it is.
  QStringList names;
  for (const std::string& package : packages) names << QString::fromStdString(package);
  const QString versions = Run(QStringLiteral("dpkg-query"),
                               QStringList{QStringLiteral("-W"), QStringLiteral("--showformat=${Package} ${Version}\\n")} + names,
                               "to name the packages' versions");
  std::string list =
      "The Qt 6 runtime this book carries: libraries and plugins from these Debian packages, each under the\n"
      "licence in its copyright file here. They stay separate files, loaded when the book opens; a machine\n"
      "with Qt 6 of its own opens the book on that instead.\n\n";
  std::map<std::string, std::string> fileOfText;  // copyright text -> where it travels
  for (const std::string& package : packages) {
    const std::string copyright = "/usr/share/doc/" + package + "/copyright";
    if (!FileIsPresent(copyright)) throw TFailure(copyright, "missing: the runtime cannot carry its licence");
    std::string text = ReadBytes(copyright);
    auto [at, added] = fileOfText.emplace(text, package + "/copyright");
    if (added) files.push_back({TRuntimeKind::Document, "licenses/" + at->second, std::move(text), false});
    std::string version;
    for (const QString& line : versions.split(QLatin1Char('\n'))) {
      if (line.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0) == QString::fromStdString(package)) {
        version = FromQ(line.section(QLatin1Char(' '), 1));
      }
    }
    list += package + " " + version + ": " + at->second + "\n";
  }
  files.push_back({TRuntimeKind::Document, "licenses/PACKAGES", std::move(list), false});
  // The licences the copyright files refer to.
  for (const char* name : {"LGPL-3", "LGPL-2.1", "GPL-3", "GPL-2"}) {
    const std::string path = std::string("/usr/share/common-licenses/") + name;
    if (FileIsPresent(path)) files.push_back({TRuntimeKind::Document, "licenses/common-licenses/" + std::string(name),
                                              ReadBytes(path), false});
  }
}

}  // namespace

bool DesktopHasLibrary(const std::string& soname) { return DesktopLibraries().count(soname) > 0; }

namespace {

std::vector<std::string> OrderForLoading(const std::vector<std::pair<std::string, std::string>>& libraries) {
  std::map<std::string, std::vector<std::string>> needs;
  for (const auto& [soname, bytes] : libraries) {
    TElfNeeds elf;
    if (!ReadElfNeeds(bytes, elf)) throw TFailure(soname, "not a shared library this tool can read");
    needs[soname] = elf.needed;
  }
  std::vector<std::string> order;
  std::set<std::string> placed;
  while (order.size() < libraries.size()) {
    bool progress = false;
    for (const auto& [soname, bytes] : libraries) {
      if (placed.count(soname)) continue;
      const auto& wanted = needs[soname];
      if (std::all_of(wanted.begin(), wanted.end(),
                      [&](const std::string& n) { return placed.count(n) || !needs.count(n); })) {
        order.push_back(soname);
        placed.insert(soname);
        progress = true;
      }
    }
    if (!progress) throw TFailure("", "the runtime's libraries need each other in a circle; none can load first");
  }
  return order;
}

// The libraries `path` needs, as AddNeeds, or false when this machine lacks one.
bool AllNeedsFound(const std::string& path, std::map<std::string, std::string>& needs) {
  try {
    AddNeeds(path, needs);
    return true;
  } catch (const TFailure&) {
    return false;
  }
}

// Reading aloud, for a book that carries `plugin`: the plugin and the libraries
// it needs that neither the rest of the runtime (`carried`) nor a desktop has,
// together in plugins/tomel/, where the plugin looks first; they load only when
// the reader first reads aloud, never at a start. Then each of Qt's speech
// engines of this machine whose libraries are all carried, on a desktop, or the
// engine's own (EngineClientLibraries); an engine that needs more (flite's needs
// Qt Multimedia and flite's voices) is left out, and speaks where the machine's
// Qt has it. A plugin that cannot load here (a library missing) is not
// carried: nor is the reading, when it is the plugin itself. `sources` gets the
// files whose licences travel.
void GatherSpeech(const std::string& plugin, const QString& pluginFolder, const std::map<std::string, std::string>& carried,
                  std::vector<std::pair<std::string, std::string>>& files, std::vector<std::string>& sources) {
  std::map<std::string, std::string> needs;
  if (!AllNeedsFound(plugin, needs)) return;
  files.emplace_back(std::string("plugins/") + speech::kPluginFile, plugin);
  std::set<std::string> beside;
  for (const auto& [soname, path] : needs) {
    if (DesktopHasLibrary(soname) || carried.count(soname)) continue;
    files.emplace_back("plugins/tomel/" + soname, path);
    sources.push_back(path);
    beside.insert(soname);
  }
  const QDir engines(pluginFolder + QStringLiteral("/texttospeech"));
  for (const QString& file : engines.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
    const std::string path = FromQ(engines.filePath(file));
    std::map<std::string, std::string> engineNeeds;
    const auto atHand = [&](const auto& need) {
      return DesktopHasLibrary(need.first) || carried.count(need.first) || beside.count(need.first) ||
             EngineClientLibraries().count(need.first);
    };
    if (!AllNeedsFound(path, engineNeeds) || !std::all_of(engineNeeds.begin(), engineNeeds.end(), atHand)) continue;
    files.emplace_back("plugins/texttospeech/" + FromQ(file), path);
    sources.push_back(path);
  }
}

TGatheredRuntime Gather(const std::string& speechPlugin) {
  TGatheredRuntime runtime;
  runtime.qtVersion = FromQ(QLibraryInfo::version().toString());
  runtime.libcVersion = ::gnu_get_libc_version();
  const QString libraryFolder = QLibraryInfo::path(QLibraryInfo::LibrariesPath);
  const QString pluginFolder = QLibraryInfo::path(QLibraryInfo::PluginsPath);

  std::map<std::string, std::string> carried;  // soname -> path
  std::vector<std::string> sources;            // every file whose licence travels
  for (const char* name : kReaderQtLibraries) {
    const std::string path = FromQ(libraryFolder) + "/" + name;
    if (!FileIsPresent(path)) throw TFailure(path, "missing: --portable carries the Qt 6 of this machine");
    carried.emplace(name, path);
  }
  std::vector<std::pair<std::string, std::string>> plugins;  // runtime path -> file
  bool wayland = false;
  for (const PluginGroup& group : kPlugins) {
    if (group.waylandOnly && !wayland) continue;
    const QDir folder(pluginFolder + QLatin1Char('/') + QLatin1String(group.folder));
    const QStringList found = folder.entryList({QLatin1String(group.pattern)}, QDir::Files, QDir::Name);
    if (found.isEmpty() && group.required) {
      throw TFailure(FromQ(folder.filePath(QLatin1String(group.pattern))),
                      "missing: a portable book needs Qt's xcb platform plugin (Debian: qt6-qpa-plugins)");
    }
    for (const QString& file : found) {
      if (file.startsWith(QLatin1String("libqwayland"))) wayland = true;
      plugins.emplace_back("plugins/" + std::string(group.folder) + "/" + FromQ(file), FromQ(folder.filePath(file)));
    }
  }
  std::map<std::string, std::string> needs;
  for (const auto& [soname, path] : carried) AddNeeds(path, needs);
  for (const auto& [name, path] : plugins) AddNeeds(path, needs);
  for (const auto& [soname, path] : needs) {
    if (!DesktopHasLibrary(soname)) carried.emplace(soname, path);
  }

  std::vector<std::pair<std::string, std::string>> libraries;
  for (const auto& [soname, path] : carried) {
    libraries.emplace_back(soname, ReadBytes(path));
    sources.push_back(path);
  }
  std::map<std::string, std::string> bytesOf(libraries.begin(), libraries.end());
  for (const std::string& soname : OrderForLoading(libraries)) {
    runtime.files.push_back({TRuntimeKind::Library, "lib/" + soname, std::move(bytesOf[soname]), false});
  }
  for (const auto& [name, path] : plugins) {
    runtime.files.push_back({TRuntimeKind::Plugin, name, ReadBytes(path), false});
    sources.push_back(path);
  }
  if (!speechPlugin.empty()) {
    std::vector<std::pair<std::string, std::string>> speech;  // runtime path -> file
    GatherSpeech(speechPlugin, pluginFolder, carried, speech, sources);
    for (const auto& [name, path] : speech) runtime.files.push_back({TRuntimeKind::Plugin, name, ReadBytes(path), false});
  }
  AddLicences(sources, runtime.files);
  return runtime;
}

}  // namespace

TResult LoadOrder(const std::vector<std::pair<std::string, std::string>>& libraries, std::vector<std::string>& order) {
  TResult result;
  Guarded(result, [&] { order = OrderForLoading(libraries); });
  return result;
}

TResult GatherQtRuntime(TGatheredRuntime& runtime) {
  return GatherQtRuntime(runtime, FindSpeechPlugin(FromQ(QLibraryInfo::path(QLibraryInfo::PluginsPath))));
}

TResult GatherQtRuntime(TGatheredRuntime& runtime, const std::string& speechPlugin) {
  TResult result;
  Guarded(result, [&] { runtime = Gather(speechPlugin); });
  return result;
}

}  // namespace tomel::authoring
