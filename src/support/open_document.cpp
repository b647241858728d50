#include "support/open_document.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "support/text_codec.h"

namespace tomel {
namespace {

// "scheme:" at the start, as RFC 3986 spells schemes; at least two letters, so
// that nothing on a path is taken for one.
bool HasScheme(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(text).hasMatch();
}

// A mail address from a book keeps its addresses, its subject and its body;
// every other field (attach=, cc=, headers of any kind) and the fragment are
// dropped, so a link cannot make the mail program attach a file or write to
// anyone not shown in the address.
QUrl MailUrl(const QUrl& url) {
  QStringList kept;
  bool subject = false;
  bool body = false;
  for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
    const QString key = name.toLower();
    bool& seen = key == QLatin1String("subject") ? subject : body;
    if ((key != QLatin1String("subject") && key != QLatin1String("body")) || seen) continue;
    seen = true;
    kept << key + QLatin1Char('=') + value;
  }
  QUrl mail;
  mail.setScheme(QStringLiteral("mailto"));
  mail.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
  if (!kept.isEmpty()) mail.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
  return mail;
}

}  // namespace

bool OpenDocument(const std::string& target, const std::vector<std::string>& arguments) {
  try {
    const QString text = DecodeText(target);
    if (text.isEmpty()) return false;
    if (HasScheme(text)) {
      const QUrl url(text, QUrl::StrictMode);
      if (!url.isValid()) return false;  // what is no address is not handed on
      return QDesktopServices::openUrl(url.scheme() == QLatin1String("mailto") ? MailUrl(url) : url);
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
