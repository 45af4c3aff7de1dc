// Threads of the machine room that stand for hardware (a port's wire, the
// interrupt line): they never take the program's ending signals, which go
// to the program's own thread, so a program that holds them while it lands
// several files is not ended half way through a helper thread.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace pc {

template <class Body>
std::thread StartHardwareThread(Body body) {
  return std::thread([body = std::move(body)]() mutable {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    body();
  });
}

}  // namespace pc
