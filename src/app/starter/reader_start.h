// The hand-over from the starter to the reader it loads. The reader is a
// shared object with one entry point, kReaderEntry, of type TReaderMain; the
// starter calls it once with a TReaderStart and ends the process with what it
// returns. Plain C types only: the two sides share no C++ library state.
#pragma once

extern "C" {

struct TReaderStart {
  int version;               // kReaderStartVersion
  int argc;
  char** argv;
  int imageCheck;            // the self-check's TImageCheck, as an int
  const char* pluginFolder;  // Qt plugins of the book's own runtime; null with the machine's Qt
  int noPlatform;            // set by the reader when Qt has no platform plugin here (it then returns at once)
};

typedef int (*TReaderMain)(TReaderStart* start);
}

namespace tomel {
inline constexpr int kReaderStartVersion = 1;
inline constexpr const char* kReaderEntry = "tomel_reader_main";
}  // namespace tomel
