#include "support/open_document.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "support/text_codec.h"

namespace tomel {
namespace {

// "scheme:" at the start, as RFC 3986 spells schemes; at least two letters, so
// that nothing on a path is taken for one.
bool HasScheme(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(text).hasMatch();
}

}  // namespace

bool OpenDocument(const std::string& target, const std::vector<std::string>& arguments) {
  try {
    const QString text = DecodeText(target);
    if (text.isEmpty()) return false;
    if (HasScheme(text)) {
      const QUrl url(text, QUrl::StrictMode);
      return url.isValid() && QDesktopServices::openUrl(url);  // what is no address is not handed on
    }
    const QFileInfo file(text);
    if (file.isFile() && file.isExecutable()) {
      QStringList args;
      for (const std::string& argument : arguments) args << DecodeText(argument);
      return QProcess::startDetached(file.absoluteFilePath(), args, file.absolutePath());
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
  } catch (...) {
    return false;
  }
}

}  // namespace tomel
