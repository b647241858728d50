// An open file descriptor that closes itself: the one way files are held open.
#pragma once

#include <unistd.h>

#include <utility>

namespace tomel {

class TFileHandle {
 public:
  TFileHandle() = default;
  // Takes over `fd`; a negative value holds nothing.
  explicit TFileHandle(int fd) : fd_(fd) {}
  ~TFileHandle() { Reset(); }
  TFileHandle(TFileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TFileHandle& operator=(TFileHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Closes the descriptor now. False when closing reports an error: bytes
  // written through it may then not have reached the file.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }
  // Gives the descriptor up without closing it (to fdopendir, say).
  int Release() { return std::exchange(fd_, -1); }
  // Closes what is held and takes over `fd`.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace tomel
