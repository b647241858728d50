/*
 * Writes a message to standard error and then tries to show it in a window until the user
 * dismisses it. The first choice is a small dialog drawn with libX11, which is opened with dlopen;
 * an XLib struct holds the function pointers it uses. WrapLines measures the text into at most
 * kMaxLines pixel-bounded lines, and ShowWithXLib sizes, centres and draws a fixed-size window,
 * then loops on events until it is dismissed. When that fails, RunDialog spawns zenity, then
 * kdialog, then xmessage, treating an exit status of 127 as "could not start".
 */
#include "app/starter/notice.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Passed to posix_spawnp so that dialog programs inherit the starter's environment, DISPLAY
// included.
extern char** environ;

namespace tomel {
namespace {

constexpr const char* kCaption = "Error";
// Sets the size of the Line array in ShowWithXLib; WrapLines stops there, so text beyond 40 lines
// is not shown.
constexpr int kMaxLines = 40;
constexpr int kWrapPixels = 620;
constexpr int kMargin = 16;

// The X library's entry points, looked up at run time: a machine without an
// X display may lack the library, and the starter must start without it.
struct XLib {
  void* handle = nullptr;
// One list drives both the member declarations and the dlsym lookups, so every pointer declared is
// also looked up. Each pointer's type is taken from the Xlib.h prototype.
#define TOMEL_X_FUNCTIONS(F)                                                                                   \
  F(XOpenDisplay) F(XCloseDisplay) F(XDefaultScreen) F(XRootWindow) F(XBlackPixel) F(XWhitePixel)             \
  F(XDisplayWidth) F(XDisplayHeight) F(XCreateSimpleWindow) F(XDestroyWindow) F(XStoreName) F(XInternAtom)     \
  F(XSetWMProtocols) F(XSelectInput) F(XMapRaised) F(XNextEvent) F(XLoadQueryFont) F(XFreeFont) F(XCreateGC)   \
  F(XFreeGC) F(XSetFont) F(XSetForeground) F(XDrawString) F(XDrawRectangle) F(XTextWidth) F(XLookupKeysym)     \
  F(XChangeProperty) F(XSetWMNormalHints) F(XAllocSizeHints) F(XFree) F(XSetClassHint) F(XClearWindow)
#define TOMEL_X_MEMBER(name) decltype(&::name) name = nullptr;
  TOMEL_X_FUNCTIONS(TOMEL_X_MEMBER)
#undef TOMEL_X_MEMBER

  bool Load() {
    // The versioned soname is the name the runtime package installs; the bare libX11.so link
    // usually comes only with development files.
    handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
#define TOMEL_X_LOOKUP(name)                                                      \
  name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));           \
  if (!name) return false;
    TOMEL_X_FUNCTIONS(TOMEL_X_LOOKUP)
#undef TOMEL_X_LOOKUP
    return true;
  }
#undef TOMEL_X_FUNCTIONS
};

struct Line {
  const char* text;
  int length;
};

// Breaks the text into lines no wider than kWrapPixels, at spaces where it can.
int WrapLines(XLib& x, XFontStruct* font, const char* text, Line* lines) {
  // Example: "aaa bbb ccc" too wide at 11 characters scans back from index 10, finds the space at
  // 7 and tries "aaa bbb"; if that is still too wide, the space at 3 gives "aaa". The spaces after
  // a break are skipped.
  int count = 0;
  const char* at = text;
  while (*at && count < kMaxLines) {
    const char* end = std::strchr(at, '\n');
    const int paragraph = end ? static_cast<int>(end - at) : static_cast<int>(std::strlen(at));
    int start = 0;
    do {
      int fit = paragraph - start;
      // Keeping fit above 1 puts at least one character on every line, so start always advances
      // even when a single character is too wide.
      while (fit > 1 && x.XTextWidth(font, at + start, fit) > kWrapPixels) {
        int space = fit - 1;
        while (space > 0 && at[start + space] != ' ') --space;
        // With no space to break at, the word is cut one character at a time until it fits.
        fit = space > 0 ? space : fit - 1;
      }
      // An empty paragraph (two newlines in a row) still runs the do-loop once and yields a
      // zero-length line, so blank lines survive.
      lines[count++] = {at + start, fit};
      start += fit;
      while (start < paragraph && at[start] == ' ') ++start;
    } while (start < paragraph && count < kMaxLines);
    // Steps over the newline itself; the last paragraph has none.
    at += paragraph + (end ? 1 : 0);
  }
  return count;
}

bool ShowWithXLib(const char* text) {
  // Without DISPLAY there is no X server to reach, so ShowNotice moves on to the dialog programs.
  if (!std::getenv("DISPLAY")) return false;
  XLib x;
  if (!x.Load()) return false;
  Display* display = x.XOpenDisplay(nullptr);
  if (!display) return false;
  const int screen = x.XDefaultScreen(display);
  XFontStruct* font = x.XLoadQueryFont(display, "-*-helvetica-medium-r-normal--14-*-*-*-*-*-iso8859-1");
  if (!font) font = x.XLoadQueryFont(display, "fixed");
  if (!font) {
    x.XCloseDisplay(display);
    return false;
  }
  Line lines[kMaxLines];
  const int count = WrapLines(x, font, text, lines);
  // The 2 extra pixels are the gap between lines.
  const int lineHeight = font->ascent + font->descent + 2;
  // The window's text area is never narrower than 200 pixels, even for a short message.
  int textWidth = 200;
  for (int i = 0; i < count; ++i) {
    const int w = x.XTextWidth(font, lines[i].text, lines[i].length);
    if (w > textWidth) textWidth = w;
  }
  const int buttonWidth = 80;
  const int buttonHeight = lineHeight + 10;
  const unsigned width = static_cast<unsigned>(textWidth + 2 * kMargin);
  // Three margins: above the text, between the text and the button, and below the button. Example:
  // 3 lines of 18 px give 54 + 28 + 48 = 130.
  const unsigned height = static_cast<unsigned>(count * lineHeight + buttonHeight + 3 * kMargin);
  const int left = (x.XDisplayWidth(display, screen) - static_cast<int>(width)) / 2;
  const int top = (x.XDisplayHeight(display, screen) - static_cast<int>(height)) / 2;
  const unsigned long black = x.XBlackPixel(display, screen);
  const unsigned long white = x.XWhitePixel(display, screen);
  const Window window = x.XCreateSimpleWindow(display, x.XRootWindow(display, screen), left > 0 ? left : 0,
                                              top > 0 ? top : 0, width, height, 1, black, white);
  // XStoreName sets the legacy WM_NAME; _NET_WM_NAME carries the same caption as UTF-8 for EWMH
  // window managers.
  x.XStoreName(display, window, kCaption);
  const Atom utf8 = x.XInternAtom(display, "UTF8_STRING", False);
  const Atom netName = x.XInternAtom(display, "_NET_WM_NAME", False);
  x.XChangeProperty(display, window, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kCaption), static_cast<int>(std::strlen(kCaption)));
  const Atom type = x.XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dialog = x.XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  // Format 32 because the property is a list of atoms, here one: the dialog type.
  x.XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
  // XClassHint takes non-const char pointers, hence a writable array rather than a literal.
  char className[] = "tomel";
  XClassHint classHint{className, className};
  x.XSetClassHint(display, window, &classHint);
  if (XSizeHints* hints = x.XAllocSizeHints()) {
    // Equal minimum and maximum sizes ask the window manager not to let the window be resized.
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = left;
    hints->y = top;
    hints->min_width = hints->max_width = static_cast<int>(width);
    hints->min_height = hints->max_height = static_cast<int>(height);
    x.XSetWMNormalHints(display, window, hints);
    x.XFree(hints);
  }
  Atom closeAtom = x.XInternAtom(display, "WM_DELETE_WINDOW", False);
  x.XSetWMProtocols(display, window, &closeAtom, 1);
  x.XSelectInput(display, window, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask);
  GC gc = x.XCreateGC(display, window, 0, nullptr);
  x.XSetFont(display, gc, font->fid);
  x.XSetForeground(display, gc, black);
  x.XMapRaised(display, window);

  const int buttonLeft = static_cast<int>(width) - kMargin - buttonWidth;
  const int buttonTop = static_cast<int>(height) - kMargin - buttonHeight;
  for (bool open = true; open;) {
    XEvent event;
    x.XNextEvent(display, &event);
    switch (event.type) {
      case Expose:
        // A nonzero count means more Expose events are queued, so the whole window is redrawn
        // once, on the last of them.
        if (event.xexpose.count != 0) break;
        x.XClearWindow(display, window);
        for (int i = 0; i < count; ++i) {
          x.XDrawString(display, window, gc, kMargin, kMargin + font->ascent + i * lineHeight, lines[i].text,
                        lines[i].length);
        }
        x.XDrawRectangle(display, window, gc, buttonLeft, buttonTop, buttonWidth, buttonHeight);
        // The label is centred horizontally by its measured width, and vertically by placing the
        // baseline at (height + ascent - descent) / 2.
        x.XDrawString(display, window, gc, buttonLeft + (buttonWidth - x.XTextWidth(font, "OK", 2)) / 2,
                      buttonTop + (buttonHeight + font->ascent - font->descent) / 2, "OK", 2);
        break;
      case KeyPress: {
        // Index 0 takes the unshifted keysym, so modifiers do not change which keys close the
        // window.
        const KeySym key = x.XLookupKeysym(&event.xkey, 0);
        open = !(key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space);
        break;
      }
      case ButtonRelease:
        // Only a release inside the button rectangle, edges included, closes the window.
        open = !(event.xbutton.x >= buttonLeft && event.xbutton.x <= buttonLeft + buttonWidth &&
                 event.xbutton.y >= buttonTop && event.xbutton.y <= buttonTop + buttonHeight);
        break;
      case ClientMessage:
        // For WM_PROTOCOLS messages, data.l[0] holds the protocol atom.
        open = static_cast<Atom>(event.xclient.data.l[0]) != closeAtom;
        break;
      default:
        break;
    }
  }
  x.XFreeGC(display, gc);
  x.XFreeFont(display, font);
  x.XDestroyWindow(display, window);
  x.XCloseDisplay(display);
  return true;
}

// Starts a dialog program and waits for it; false when it could not be started.
bool RunDialog(const char* const* argv) {
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  // Retries when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A shell's "not found" when the program is a script that cannot run.
  return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace

void ShowNotice(const char* program, const char* text) {
  // Standard error comes first, so the text is recorded even when no window can be shown.
  std::fprintf(stderr, "%s: %s\n", program, text);
  std::fflush(stderr);
  if (ShowWithXLib(text)) return;
  // With neither an X nor a Wayland display named, no dialog program could show anything.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
  const char* zenity[] = {"zenity", "--error", "--no-markup", "--title", kCaption, "--text", text, nullptr};
  const char* kdialog[] = {"kdialog", "--title", kCaption, "--error", text, nullptr};
  const char* xmessage[] = {"xmessage", "-center", "-title", kCaption, "-buttons", "OK:0", text, nullptr};
  if (RunDialog(zenity) || RunDialog(kdialog)) return;
  // xmessage is an X client, so it is tried only when DISPLAY is set.
  if (std::getenv("DISPLAY")) RunDialog(xmessage);
}

}  // namespace tomel
