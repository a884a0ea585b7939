#include "shell/stop_signals.h"

#include <windows.h>

#include <QMetaObject>
#include <QPointer>

namespace mirevant {

namespace {

QPointer<QObject> g_owner;
std::function<void()> g_onRequest;

// Runs on a thread of the system's own; the window's thread does the work. A console's close
// gives the program a few seconds, which the close path takes.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    if (QObject* owner = g_owner.data()) {
        QMetaObject::invokeMethod(
            owner, [] { g_onRequest(); }, Qt::QueuedConnection);
    }
    return TRUE;
}

}  // namespace

void CallOnStopRequests(QObject* owner, std::function<void()> onRequest) {
    g_owner = owner;
    g_onRequest = std::move(onRequest);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace mirevant
