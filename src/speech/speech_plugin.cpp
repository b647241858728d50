// The read-aloud plugin (tomel-speech.so): a reading (read_aloud.h) on Qt's
// text-to-speech, for the reader to open when the user first asks for it.
#include <QMetaObject>
#include <QTextToSpeech>

#include <functional>
#include <memory>

#include "speech/read_aloud.h"

namespace {

class QtSpeechEngine final : public tomel::speech::TSpeechEngine {
 public:
  QtSpeechEngine() {
    QObject::connect(&speech_, &QTextToSpeech::stateChanged, &speech_, [this](QTextToSpeech::State state) {
      if ((state != QTextToSpeech::Ready && state != QTextToSpeech::Error) || !saying_) return;
      saying_ = false;
      // The next sentence starts once the engine has finished with this one.
      const bool failed = state == QTextToSpeech::Error;
      QMetaObject::invokeMethod(
          &speech_,
          [this, failed] {
            const std::function<void()>& next = failed ? Failed : Spoken;
            if (next) next();
          },
          Qt::QueuedConnection);
    });
  }

  bool CanSpeak() const { return speech_.state() != QTextToSpeech::Error; }

  void Say(const QString& text) override {
    saying_ = true;
    speech_.say(text);
  }
  void Pause() override { speech_.pause(); }
  void Resume() override { speech_.resume(); }
  void Stop() override {
    saying_ = false;
    speech_.stop();
  }

 private:
  QTextToSpeech speech_;
  bool saying_ = false;
};

}  // namespace

extern "C" [[gnu::visibility("default")]] tomel::speech::TReadAloud* tomel_read_aloud_open(
    tomel::speech::TReadAloudHost* host) {
  try {
    if (!host || QTextToSpeech::availableEngines().isEmpty()) return nullptr;
    auto engine = std::make_unique<QtSpeechEngine>();
    if (!engine->CanSpeak()) return nullptr;
    return tomel::speech::MakeReadAloud(*host, std::move(engine)).release();
  } catch (...) {
    return nullptr;
  }
}
