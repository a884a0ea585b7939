// The system's requests to end the program (SIGINT, SIGTERM and SIGHUP on POSIX: Ctrl+C in
// its terminal, `kill`, the end of a session; a console's close or Ctrl+C on Windows) turned
// into a call on the window's thread, so that the program ends as its close box ends it.
#pragma once

#include <functional>

class QObject;

namespace mirevant {

// From now on, each such request calls `onRequest` on the thread of `owner` (through its event
// loop, never inside the signal handler); the calls end when `owner` is destroyed. Set once.
void CallOnStopRequests(QObject* owner, std::function<void()> onRequest);

}  // namespace mirevant
