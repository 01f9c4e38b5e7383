// Strings, the process-wide switches and the exception hooks.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vantel/capi/Handles.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/utp/FrameCodec.h"

namespace zent::capi {

std::atomic<zent_ExceptionHandler> exceptionHandler{nullptr};

// May only be called while an exception is being handled, as guarded does in its catch blocks: the
// bare throw below would otherwise end the process.
void reportCurrentException(zent_ExceptionHandler handler) {
  int32_t code = 0;
  std::string text;
  try {
    // Throwing the current exception again lets its type choose the branch. The library's own type
    // is caught first because it alone carries a code; the others report 0.
    throw;
  } catch (const exceptions::Exception& e) {
    code = e.getCode();
    text = e.getMessage();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown exception";
  }
  // The text is a local string, so its handle is valid only during this call and the handler must
  // copy what it wants to keep.
  handler(code, handleOf(&text));
}

namespace {
zent_ExceptionFactory exceptionFactory = nullptr;
zent_GeneralExceptionHandler generalExceptionHandler = nullptr;
} // namespace

// Installed through a translation unit of its own that still sees the deprecated declaration.
zent_UnexpectedExceptionHandler installUnexpectedHandler(zent_UnexpectedExceptionHandler handler);

} // namespace zent::capi

using namespace zent;
using capi::call;
using capi::run;

zent_string* string_new(const char* text) {
  return capi::guarded<zent_string*>(nullptr, [&] { return capi::handleOf(new std::string(text)); });
}

void string_delete(zent_string* string) { capi::destroy(string); }

int32_t string_length(const zent_string* string) {
  return call(0, [](const std::string& s) { return static_cast<int32_t>(s.size()); }, string);
}

// Writes exactly len + 1 bytes, so the buffer must be one larger than len. For "hello", a len of 3
// gives "hel" and one zero, a len of 8 gives the five letters and four zeros. A negative len would
// become a huge size_t.
void string_read(const zent_string* string, char* buffer, int32_t len) {
  if (len < 0) return;
  run([len](const std::string& s, char* out) {
        const size_t kept = std::min(s.size(), static_cast<size_t>(len));
        std::memcpy(out, s.data(), kept);
        std::memset(out + kept, 0, static_cast<size_t>(len) - kept + 1);
      },
      string, buffer);
}

void zent_enableOldUtp(void) { compat_mode = 1; }
void zent_enableNewUtp(void) { compat_mode = 0; }
// This and the next function set the same switch.
void uff_UffRecorder_enableUtf8(void) { legacy::ChunkBuilder::enableUtf8(); }
void uff_UffDecoder_enableUtf8(void) { legacy::ChunkBuilder::enableUtf8(); }

zent_ExceptionFactory setDelphiZentExceptionFactory(zent_ExceptionFactory factory) {
  capi::exceptionFactory = factory;
  return factory;
}

// Returns the previous handler, so that a caller can put it back later. Null makes guarded let
// exceptions through again.
zent_ExceptionHandler setZentExceptionHandler(zent_ExceptionHandler handler) {
  return capi::exceptionHandler.exchange(handler);
}

zent_GeneralExceptionHandler setGeneralExceptionHandler(zent_GeneralExceptionHandler handler) {
  return std::exchange(capi::generalExceptionHandler, handler);
}

zent_UnexpectedExceptionHandler setUnexpectedExceptionHandler(zent_UnexpectedExceptionHandler handler) {
  return capi::installUnexpectedHandler(handler);
}

void zentHandler(void) {
  static const char text[] = "Unhandled exception";
  // Standard error stands in for the message box: caption, then text.
  std::fprintf(stderr, "%s\n%s\n", text, text);
  if (capi::generalExceptionHandler != nullptr) {
    std::string message = text;
    capi::generalExceptionHandler(capi::handleOf(&message));
  }
}

void* bla(void) {
  if (capi::exceptionFactory == nullptr) return nullptr;
  std::string hallo = "hallo";
  return capi::exceptionFactory(1, 2, capi::handleOf(&hallo), 4);
}
