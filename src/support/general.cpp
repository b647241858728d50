/*
 * Forwards the value, scrambling and text routines to the free functions of the same names, and
 * adds window placement and error reporting on top of Qt.
 */
#include "support/general.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "storage/encodings.h"
#include "storage/format_keys.h"
#include "storage/messages.h"
#include "storage/scrambling.h"
#include "storage/text_helpers.h"
#include "support/language.h"
#include "support/modal.h"

namespace tomel {
namespace {

// The whole area of the screen the window is on (the primary one before it is shown).
QRect ScreenArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  // A window not yet placed on a screen takes the primary one; with no screen at all the area is
  // empty, and centring then places the window around the origin.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry() : QRect();
}

}  // namespace

std::string TGeneral::BoolToText(bool flag) const { return tomel::BoolToText(flag); }

bool TGeneral::TextToBool(std::string_view text) const { return tomel::TextToBool(text); }

std::string TGeneral::ShiftBytes(std::string_view text, std::string_view key, int mode) const {
  // An empty key is swapped for the built-in default, so callers cannot shift with an empty key.
  return tomel::ShiftBytes(text, key.empty() ? format_keys::kDefaultShiftKey : key, mode);
}

double TGeneral::PasswordDigest(std::string_view password) const { return tomel::PasswordDigest(password); }

void TGeneral::ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) const {
  tomel::ReplaceAll(text, find, replacement);
}

void TGeneral::CenterWindow(QWidget* window, int width, int height) const {
  if (window == nullptr) return;
  const QRect screen = ScreenArea(*window);
  window->resize(width, height);
  // Example: on a 1920 x 1080 screen at 0,0, a width of 800 and a height of 600 give the position
  // 560, 240; the given size is used, not the frame's.
  window->move(screen.x() + (screen.width() - width) / 2, screen.y() + (screen.height() - height) / 2);
}

void TGeneral::CenterForm(QWidget* window) const {
  if (window == nullptr) return;
  const QRect screen = ScreenArea(*window);
  // The frame size includes the title bar and borders, so the whole outer window is what gets
  // centred.
  const QRect frame = window->frameGeometry();
  window->move(screen.x() + (screen.width() - frame.width()) / 2,
               screen.y() + (screen.height() - frame.height()) / 2);
}

std::string TGeneral::RepeatChar(int count, char c) const {
  // A negative count is caught here, because std::string cannot take it as a size.
  return count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string();
}

void TGeneral::ShowError(std::string_view text) const {
  try {
    const QString message = TranslateQ(text);
    const QString caption = TranslateQ("Error");
    // The cast is null both for an application without widgets and when no application object
    // exists at all.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      // No window system (a command-line tool): the message goes to stderr.
      std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), message.toLocal8Bit().constData());
      return;
    }
    // The null parent leaves the box without an owner window.
    GetModal().ShowMessage(nullptr, caption, message, MessageIcon::Error);
  } catch (...) {
  }
}

void TGeneral::FatalOutOfMemory() const {
  // ShowError catches everything itself, so the exit is always reached.
  ShowError(msg::kOutOfMemory);
  std::exit(EXIT_FAILURE);
}

}  // namespace tomel
