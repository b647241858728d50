// Desktop entries: the small key files through which a Linux desktop lists a
// program in its application menu (the freedesktop.org desktop entry
// format). A book placed in the menu gets one of these beside the
// menu's other entries, in the user's applications folder.
#pragma once

#include <string>

namespace tomel {

// The reader's window class. The program sets it as the application's name,
// which Qt gives every window as its class (WM_CLASS); entries name it as
// StartupWMClass, so that the desktop ties the book's windows to its entry.
inline constexpr const char* kWindowClass = "tomel";

// The book icon, which the package installs into the icon theme, and the
// generic document icon of every theme, named where the book icon is missing
// (a book copied to a machine without the package).
inline constexpr const char* kEntryIcon = "tomel";
inline constexpr const char* kGenericEntryIcon = "x-office-document";

// kEntryIcon when a data folder ($XDG_DATA_HOME, $XDG_DATA_DIRS) holds it in
// the fallback icon theme (icons/hicolor/<size>/apps/) or among the pixmaps,
// else kGenericEntryIcon.
std::string EntryIcon();

// One argument of an Exec key, written so that the desktop hands the program
// exactly these bytes: enclosed in double quotes, with ", `, $ and \ escaped
// by a backslash as the quoting rule asks, "%" doubled so that no field code
// is seen, then escaped as a string value (\\, \n, \t, \r). Empty when the
// argument is not UTF-8 or holds another control character, which an entry
// cannot carry.
std::string ExecArgument(const std::string& argument);

// The text of an entry of type Application that shows `name` in the menu and
// runs `program` (an absolute path) without arguments; TryExec names the same
// file, so the menu drops the entry once the file is gone. Icon is EntryIcon(),
// StartupWMClass kWindowClass. A name that is not
// UTF-8 is read as Windows-1252; control characters in it become spaces.
// Empty when the program path cannot be written (see ExecArgument) or is not
// absolute.
std::string ApplicationEntry(const std::string& name, const std::string& program);

// The file in `applicationsFolder` (ending in a separator) that holds the
// entry for `program`: "tomel-" + the program's file name with every
// character but ASCII letters, digits, "-" and "_" turned into "_" (at most
// 40 of them) + "-" + eight hex digits of a hash of the whole path +
// ".desktop". The same program path always gives the same file, so sending a
// book again replaces its entry.
std::string EntryFileFor(const std::string& applicationsFolder, const std::string& program);

// Writes ApplicationEntry(name, program) to `file` (readable by all, written
// whole or not at all, the folder created when missing). False when the entry
// cannot be made or written.
bool WriteApplicationEntry(const std::string& file, const std::string& name, const std::string& program);

}  // namespace tomel
