// The update file server and its settings record.

#include "vantel/capi/Handles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using fileserver::HttpServer;
using fileserver::HttpServerSettings;

zent_HttpServer* fileserver_HttpServer_new(zent_HttpServerSettings* settings, zent_HttpStatusCallback statusCallback) {
  return call<zent_HttpServer*>(nullptr, [statusCallback](HttpServerSettings& s) {
        // Stays default-constructed when the caller gives no callback. Wrapping a null pointer
        // would produce a callable that looks usable and crashes on the first line.
        fileserver::HttpStatusCallback lines;
        // The handle refers to the server's own string and is valid only while the callback runs.
        // A callback that wants to keep the text has to copy it.
        if (statusCallback != nullptr) lines = [statusCallback](const std::string& line) { statusCallback(handleOf(&line)); };
        // The callable is moved into the server, so the local one must not be used after this.
        return handleOf(new HttpServer(s, std::move(lines)));
      }, settings);
}

void fileserver_HttpServer_delete(zent_HttpServer* server) { capi::destroy(server); }
void fileserver_HttpServer_startListening(zent_HttpServer* server) { run([](HttpServer& s) { s.startListening(); }, server); }
void fileserver_HttpServer_stopListening(zent_HttpServer* server) { run([](HttpServer& s) { s.stopListening(); }, server); }

bool fileserver_HttpServer_isListening(const zent_HttpServer* server) {
  return call(false, [](const HttpServer& s) { return s.isListening(); }, server);
}

// The text is not allocated for the caller and must not be freed.
const char* fileserver_HttpServer_getHostName(const zent_HttpServer* server) {
  return call<const char*>(nullptr, [](const HttpServer& s) { return s.getHostName().c_str(); }, server);
}

uint32_t fileserver_HttpServer_getPort(const zent_HttpServer* server) {
  // 0 is the fallback, so 0 should not be taken for a port to connect to.
  return call<uint32_t>(0, [](const HttpServer& s) { return s.getPort(); }, server);
}

void fileserver_HttpServer_servePage(zent_HttpServer* server, const char* path, const char* page) {
  // Path and text go through call's argument route with the server handle, so the lambda does not
  // capture raw pointers that bypassed it.
  run([](HttpServer& s, const char* p, const char* text) { s.servePage(p, text); }, server, path, page);
}

void fileserver_HttpServer_serveFile(zent_HttpServer* server, const char* path, const char* fileName) {
  run([](HttpServer& s, const char* p, const char* file) { s.serveFile(p, file); }, server, path, fileName);
}

// The record is the caller's, to be filled with the setters and passed to HttpServer_new before it
// is deleted.
zent_HttpServerSettings* fileserver_HttpServerSettings_new(void) {
  return capi::guarded<zent_HttpServerSettings*>(nullptr, [] { return handleOf(new HttpServerSettings()); });
}

namespace {
// One member of the record set from the C argument; nothing for a null record or text.
template <auto Member, class V>
void setMember(zent_HttpServerSettings* settings, V value) {
  // The branch is chosen at compile time from the type of the argument, and only the matching one
  // is instantiated. A text goes through run as an argument, next to the record.
  if constexpr (std::is_pointer_v<V>) {
    run([](HttpServerSettings& s, const char* text) { s.*Member = text; }, settings, value);
  } else {
    // Numbers and bools have no null form, so they are captured and written as given, including 0
    // and false.
    run([value](HttpServerSettings& s) { s.*Member = value; }, settings);
  }
}
} // namespace

void fileserver_HttpServerSettings_setHostedFile(zent_HttpServerSettings* s, const char* t) { setMember<&HttpServerSettings::hostedFile>(s, t); }
void fileserver_HttpServerSettings_setListenNicAddress(zent_HttpServerSettings* s, const char* t) { setMember<&HttpServerSettings::listenNicAddress>(s, t); }
void fileserver_HttpServerSettings_setPathPrefix(zent_HttpServerSettings* s, const char* t) { setMember<&HttpServerSettings::pathPrefix>(s, t); }
// V is deduced as int32_t here, so a port such as 8080 takes the capturing branch, while the three
// text setters above take the pointer branch.
void fileserver_HttpServerSettings_setListenPort(zent_HttpServerSettings* s, int32_t v) { setMember<&HttpServerSettings::listenPort>(s, v); }
void fileserver_HttpServerSettings_setSocketReadSizeMax(zent_HttpServerSettings* s, int32_t v) { setMember<&HttpServerSettings::socketReadSizeMax>(s, v); }
void fileserver_HttpServerSettings_setAutoStart(zent_HttpServerSettings* s, bool v) { setMember<&HttpServerSettings::autoStart>(s, v); }
void fileserver_HttpServerSettings_setTimeoutReadMs(zent_HttpServerSettings* s, int32_t v) { setMember<&HttpServerSettings::timeoutReadMs>(s, v); }

void fileserver_HttpServerSettings_delete(zent_HttpServerSettings* settings) { capi::destroy(settings); }
