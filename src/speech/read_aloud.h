// Reading a chapter aloud: from the caret (or the start of the selection) to
// the end of the chapter and on through the next ones, one sentence at a
// time, each highlighted and scrolled into view while it is spoken.
//
// The reader does not link any of this. It lives in a plugin (tomel-speech.so,
// built with Qt's text-to-speech) that the reader opens the first time the
// user asks for it, so that the reader's own libraries stay what they were:
// a machine without the plugin, Qt's text-to-speech or a speech engine reads
// books as before and only this command says what to install.
//
// Reading is not copying: the text goes to the speech engine, never to the
// clipboard or the selection, so it works whatever a book allows.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QTextEdit;

namespace tomel::speech {

// A speech engine: the plugin's is Qt's text-to-speech; tests have their own.
class TSpeechEngine {
 public:
  virtual ~TSpeechEngine() = default;
  // Starts speaking `text`. Spoken is called once it has all been spoken,
  // never after Stop.
  virtual void Say(const QString& text) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  std::function<void()> Spoken;
  // The engine cannot speak (no sound output, a speech server gone): the
  // reading stops.
  std::function<void()> Failed;
};

// What the reader gives the reading.
class TReadAloudHost {
 public:
  // The text pane; its document is the chapter shown.
  virtual QTextEdit* Pane() = 0;
  // Shows the next chapter; false when the book has none.
  virtual bool NextChapter() = 0;

 protected:
  ~TReadAloudHost() = default;
};

class TReadAloud {
 public:
  enum TState { Stopped, Speaking, Paused };
  virtual ~TReadAloud() = default;
  // Starts at the caret or the start of the selection, stopping any reading.
  virtual void Start() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Stops and takes the highlight away.
  virtual void Stop() = 0;
  virtual TState State() const = 0;
};

// The sentence of `text` that starts at or after `from`, as [first, last):
// blanks and line ends before it are skipped; it ends after ".", "!", "?" or
// "…" (and the quotes or brackets that close it) followed by a blank, at a
// paragraph end, at an empty line, or at the first blank after 400
// characters. first == last at the end of the text.
std::pair<int, int> NextSentence(const QString& text, int from);

std::unique_ptr<TReadAloud> MakeReadAloud(TReadAloudHost& host, std::unique_ptr<TSpeechEngine> engine);

// The plugin: a shared object in a "tomel" folder of Qt's plugin folders, with
// one entry point that makes a reading on Qt's speech engine; null when no
// engine can speak.
inline constexpr const char* kPluginFile = "tomel/tomel-speech.so";
// What the reader says when the plugin cannot be opened (Debian packages it
// as tomel-speech, which brings Qt's text-to-speech) ...
inline constexpr const char* kReadAloudMissing =
    "Reading aloud needs Tomel's speech plugin and a speech engine.\r"
    "Install the packages tomel-speech and qt6-speech-flite-plugin\r"
    "(or speech-dispatcher and qt6-speech-speechd-plugin).";
// ... and when the plugin opens but no engine speaks.
inline constexpr const char* kNoSpeechEngine =
    "Reading aloud needs a speech engine, and none can speak here.\r"
    "Install the package qt6-speech-flite-plugin\r"
    "(or speech-dispatcher and qt6-speech-speechd-plugin).";
inline constexpr const char* kPluginEntry = "tomel_read_aloud_open";
using TPluginEntry = TReadAloud* (*)(TReadAloudHost* host);

}  // namespace tomel::speech
