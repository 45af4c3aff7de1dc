// A wake-up a thread can sleep on with poll(): readable once signalled,
// until drained. Signal may be called from any thread; the count of signals
// is not kept, only that there was one.
#pragma once

namespace pc {

class EventFd {
 public:
  EventFd();
  ~EventFd();
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;

  int Fd() const { return fd_; }
  void Signal() const;
  // Makes it unreadable again.
  void Drain() const;

 private:
  int fd_ = -1;
};

}  // namespace pc
