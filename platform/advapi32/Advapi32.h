#pragma once

// The service-manager functions of libadvapi32.so, our stand-in for the Windows service control
// manager. Callers resolve them by name at run time; the types keep the original widths (32-bit
// DWORD and BOOL, pointer-sized handles, 16-bit wide texts).
//
// How the stand-in works:
// - Installed services are records in a private state folder (mode 0700, files 0600):
//   $ZENT_SERVICE_STATE_DIR when set, else $XDG_STATE_HOME/zent/services, else
//   ~/.local/state/zent/services. Passwords handed to CreateServiceW are never stored.
// - StartServiceW runs the service's binary path (program and arguments split from the text, no
//   shell) as a detached process. The process finds its control socket as descriptor 3, named by
//   ZENT_SERVICE_CONTROL_FD; StartServiceCtrlDispatcherW serves it and fails with 1063 without it.
// - The dispatcher runs the service main function on a thread of its own with the service name as
//   argv[0], followed by the arguments given to StartServiceW. Controls go to the registered
//   handler on the dispatcher's thread, one at a time; ControlService returns the status reported
//   once the handler has returned. Stop and pause/continue need the matching accepted-controls bit
//   and are refused while the service is start- or stop-pending; interrogate and user controls
//   (128 to 255) are taken in every state but stopped. The dispatcher returns once the service
//   reports the stopped state (SetServiceStatus with state 1).
// - Controls and status queries travel over that Unix socket (<state folder>/<name>.sock); both
//   ends check that the peer runs under the same user. A service whose socket does not answer is
//   stopped; one that has not yet reached its dispatcher is start-pending.
// - Service names are compared without regard to ASCII case; they may not contain '/' or '\'.
// - GetLastError gives the error of the calling thread's last failed call (Windows codes below).

#include <cstdint>

#ifdef __cplusplus
#define ADVAPI32_API extern "C" __attribute__((visibility("default")))
#else
#define ADVAPI32_API __attribute__((visibility("default")))
#endif

typedef uint32_t ADV_DWORD;
typedef int32_t ADV_BOOL;
typedef void* SC_HANDLE;
typedef void* SERVICE_STATUS_HANDLE;
typedef void* ADV_HANDLE;

// The status record, field by field as on the original platform.
typedef struct SERVICE_STATUS {
  ADV_DWORD dwServiceType;
  ADV_DWORD dwCurrentState;
  ADV_DWORD dwControlsAccepted;
  ADV_DWORD dwWin32ExitCode;
  ADV_DWORD dwServiceSpecificExitCode;
  ADV_DWORD dwCheckPoint;
  ADV_DWORD dwWaitHint;
} SERVICE_STATUS;
static_assert(sizeof(SERVICE_STATUS) == 28, "seven 32-bit fields");

// Filled by QueryServiceConfigW; the texts follow the record inside the caller's buffer.
typedef struct QUERY_SERVICE_CONFIGW {
  ADV_DWORD dwServiceType;
  ADV_DWORD dwStartType;
  ADV_DWORD dwErrorControl;
  char16_t* lpBinaryPathName;
  char16_t* lpLoadOrderGroup;
  ADV_DWORD dwTagId;
  char16_t* lpDependencies;
  char16_t* lpServiceStartName;
  char16_t* lpDisplayName;
} QUERY_SERVICE_CONFIGW;

// Level 1 (SERVICE_CONFIG_DESCRIPTION) of QueryServiceConfig2W and ChangeServiceConfig2W.
typedef struct SERVICE_DESCRIPTIONW {
  char16_t* lpDescription;
} SERVICE_DESCRIPTIONW;

typedef void (*LPSERVICE_MAIN_FUNCTIONW)(ADV_DWORD argc, char16_t** argv);
typedef void (*LPHANDLER_FUNCTION)(ADV_DWORD control);

typedef struct SERVICE_TABLE_ENTRYW {
  const char16_t* lpServiceName;
  LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
} SERVICE_TABLE_ENTRYW;

// Manager side.
ADVAPI32_API SC_HANDLE OpenSCManagerW(const char16_t* machine, const char16_t* database, ADV_DWORD access);
ADVAPI32_API SC_HANDLE OpenServiceW(SC_HANDLE manager, const char16_t* name, ADV_DWORD access);
ADVAPI32_API SC_HANDLE CreateServiceW(SC_HANDLE manager, const char16_t* name, const char16_t* displayName,
                                      ADV_DWORD access, ADV_DWORD serviceType, ADV_DWORD startType,
                                      ADV_DWORD errorControl, const char16_t* binaryPath,
                                      const char16_t* loadOrderGroup, ADV_DWORD* tagId,
                                      const char16_t* dependencies, const char16_t* account,
                                      const char16_t* password);
ADVAPI32_API ADV_BOOL CloseServiceHandle(SC_HANDLE handle);
ADVAPI32_API ADV_BOOL DeleteService(SC_HANDLE service);
ADVAPI32_API ADV_BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
ADVAPI32_API ADV_BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, ADV_DWORD size,
                                          ADV_DWORD* needed);
ADVAPI32_API ADV_BOOL QueryServiceConfig2W(SC_HANDLE service, ADV_DWORD level, uint8_t* buffer, ADV_DWORD size,
                                           ADV_DWORD* needed);
ADVAPI32_API ADV_BOOL ChangeServiceConfig2W(SC_HANDLE service, ADV_DWORD level, void* info);
ADVAPI32_API ADV_BOOL StartServiceW(SC_HANDLE service, ADV_DWORD argc, const char16_t** argv);
ADVAPI32_API ADV_BOOL ControlService(SC_HANDLE service, ADV_DWORD control, SERVICE_STATUS* status);

// Service side, in the service's own process.
ADVAPI32_API ADV_BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
ADVAPI32_API SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(const char16_t* name, LPHANDLER_FUNCTION handler);
ADVAPI32_API ADV_BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS* status);

// Event log: accepted and discarded.
ADVAPI32_API ADV_HANDLE RegisterEventSourceW(const char16_t* server, const char16_t* source);
ADVAPI32_API ADV_BOOL DeregisterEventSource(ADV_HANDLE source);
ADVAPI32_API ADV_BOOL ReportEventW(ADV_HANDLE source, uint16_t type, uint16_t category, ADV_DWORD eventId,
                                   void* userSid, uint16_t stringCount, ADV_DWORD dataSize,
                                   const char16_t** strings, void* data);

ADVAPI32_API ADV_DWORD GetLastError(void);

// Error codes set by the functions above.
enum {
  ADV_ERROR_FILE_NOT_FOUND = 2,
  ADV_ERROR_ACCESS_DENIED = 5,
  ADV_ERROR_INVALID_HANDLE = 6,
  ADV_ERROR_INVALID_PARAMETER = 87,
  ADV_ERROR_INSUFFICIENT_BUFFER = 122,
  ADV_ERROR_INVALID_NAME = 123,
  ADV_ERROR_INVALID_LEVEL = 124,
  ADV_ERROR_INVALID_SERVICE_CONTROL = 1052,
  ADV_ERROR_SERVICE_REQUEST_TIMEOUT = 1053,
  ADV_ERROR_SERVICE_ALREADY_RUNNING = 1056,
  ADV_ERROR_SERVICE_DISABLED = 1058,
  ADV_ERROR_SERVICE_DOES_NOT_EXIST = 1060,
  ADV_ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061,
  ADV_ERROR_SERVICE_NOT_ACTIVE = 1062,
  ADV_ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063,
  ADV_ERROR_PROCESS_ABORTED = 1067,
  ADV_ERROR_SERVICE_EXISTS = 1073,
  ADV_ERROR_SERVICE_NOT_IN_EXE = 1083,
};
