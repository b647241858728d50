// General services: the error box, the fatal out-of-memory exit, window
// centring, and member forms of the value and scrambling routines that the
// book code reaches through this object.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace tomel {

class TGeneral {
 public:
  TGeneral() = default;
  TGeneral(const TGeneral&) = delete;
  TGeneral& operator=(const TGeneral&) = delete;

  // "1" for true, "0" for false; true exactly when the text is "1".
  std::string BoolToText(bool flag) const;
  bool TextToBool(std::string_view text) const;

  // The key-cycled byte shift; an empty key means the built-in default key.
  std::string ShiftBytes(std::string_view text, std::string_view key, int mode) const;

  double PasswordDigest(std::string_view password) const;

  // Replaces every occurrence, never searching inserted text again.
  void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) const;

  // Gives the window the size width x height, centred on its screen. Null does nothing.
  void CenterWindow(QWidget* window, int width, int height) const;

  // Moves the window so that it is centred on its whole screen, keeping its
  // size; a window larger than the screen gets a negative edge. Null does nothing.
  void CenterForm(QWidget* window) const;

  // `count` copies of `c`; empty when count is 0 or negative.
  std::string RepeatChar(int count, char c) const;

  // The modal error box: the translated text, the translated caption "Error",
  // the error icon and an OK button. Failures are swallowed.
  void ShowError(std::string_view text) const;

  // ShowError("Out of memory"), then ends the process with a failure status;
  // the end steps still run.
  [[noreturn]] void FatalOutOfMemory() const;
};

}  // namespace tomel
