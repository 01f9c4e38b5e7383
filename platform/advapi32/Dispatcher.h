#pragma once

#include "platform/advapi32/Advapi32.h"

namespace zent::platform::advapi32 {

// The service process's side: serves the control socket that StartServiceW handed over, runs the
// service main function on a thread of its own and calls the registered handler for each control
// on the dispatcher's thread (the caller of StartServiceCtrlDispatcherW), one at a time. Status
// queries are answered at once from the last reported status, also while a handler runs.
// The dispatcher returns once the service reports the stopped state.
namespace dispatcher {

// How long a started process may take to receive its start arguments.
constexpr int startTimeoutMs = 30000;

ADV_BOOL run(const SERVICE_TABLE_ENTRYW* table, ADV_DWORD& error);
SERVICE_STATUS_HANDLE registerHandler(LPHANDLER_FUNCTION handler, ADV_DWORD& error);
ADV_BOOL setStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status, ADV_DWORD& error);

} // namespace dispatcher

} // namespace zent::platform::advapi32
