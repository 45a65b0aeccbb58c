// Signals while a file is being written: temporaries removed, then the process ends as the signal asks.
#include "write_signals.h"

#include <csignal>
#include <unistd.h>

#include <tiff60vl/writer.h>

namespace vlcli {
namespace {

void discardAndEnd(int signal) {
  TIF_DiscardPendingWrites();
  // Async-signal-safe: a fixed text, one write.
  static constexpr char kInterrupted[] = "\ntiff60vl: interrupted; no partial output is left behind\n";
  static constexpr char kTerminated[] = "\ntiff60vl: terminated; no partial output is left behind\n";
  const bool interrupted = signal == SIGINT;
  const ssize_t told = ::write(STDERR_FILENO, interrupted ? kInterrupted : kTerminated,
                               (interrupted ? sizeof kInterrupted : sizeof kTerminated) - 1);
  (void)told;
  // SA_RESETHAND put the default action back: raised again, the signal ends the process with its own status.
  ::raise(signal);
}

}  // namespace

void installWriteSignalHandling() {
  struct sigaction action {};
  action.sa_handler = discardAndEnd;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  // Past the limit write() fails with EFBIG, which the writer reports and cleans up after.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vlcli
