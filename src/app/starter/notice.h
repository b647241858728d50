// Telling the user why the book cannot open when the reader itself cannot
// run: no Qt 6 on this machine, a runtime that cannot be unpacked, a damaged
// program file. The text goes to standard error and into a small window: our
// own, drawn with the X library loaded at run time, else a dialog program the
// desktop has (zenity, kdialog, xmessage), started with an argument vector.
// Shown only to the user; C library only, for the starter.
#pragma once

namespace tomel {

// The one text a machine without Qt 6 shows, with what to install.
inline constexpr const char* kInstallQt =
    "Install the Qt 6 libraries, then open the book again:\n"
    "  Debian, Ubuntu:  sudo apt install libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins\n"
    "  Fedora:  sudo dnf install qt6-qtbase-gui";

// Writes "PROGRAM: TEXT" to standard error, then shows TEXT in a window with
// the caption "Error" and waits until the user closes it. `program` names the
// book (its file name).
void ShowNotice(const char* program, const char* text);

}  // namespace tomel
