/*
 * Checks two text conversions: how the address a sensor downloads its update from is built out of
 * the server settings and a local path, and how a sensor's URL is turned into that of its master.
 * Both tests compare fixed inputs with the exact expected text.
 */
#include "vantel/lumo600/DownloadingUpdateUri.h"

#include <string>

#include <gtest/gtest.h>

using zent::fileserver::HttpServerSettings;
using namespace zent::lumo600;

// Folders end at a slash or a backslash, even mixed in one path, and port 0 becomes 80. In the
// fourth case # turns into %23, the space into %20 and ü into its two UTF-8 bytes, %C3%BC.
TEST(DownloadingUpdateUriTest, TheUriNamesServerPortPrefixAndEncodedBaseName) {
  struct Case {
    const char* address;
    int32_t port;
    const char* prefix;
    const char* path;
    const char* uri;
  } cases[] = {
      {"192.168.1.10", 8080, "", "C:\\fw\\Lumo600 X.l6fc", "http://192.168.1.10:8080/Lumo600%20X.l6fc"},
      {"192.168.1.10", 0, "", "C:\\fw\\Lumo600 X.l6fc", "http://192.168.1.10:80/Lumo600%20X.l6fc"},
      {"10.0.0.1", 80, "upd", "/srv/fw/update.l6fc", "http://10.0.0.1:80/upd/update.l6fc"},
      {"10.0.0.1", 49152, "a/b", "mixed/dir\\fw#1 ü.l6fc", "http://10.0.0.1:49152/a/b/fw%231%20%C3%BC.l6fc"},
      {"10.0.0.1", 1, "", "plain.l6fc", "http://10.0.0.1:1/plain.l6fc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    HttpServerSettings settings;
    settings.listenNicAddress = c.address;
    settings.listenPort = c.port;
    settings.pathPrefix = c.prefix;
    EXPECT_EQ(downloadingUpdateFileUri(settings, c.path), c.uri);
  }
  EXPECT_EQ(downloadingUpdateFileName("C:/fw/a b.l6fc"), "a%20b.l6fc");
}

TEST(DownloadingUpdateUriTest, AMastersUrlEndsInHashOne) {
  EXPECT_EQ(masterUrlOf("udp://127.0.9.40#3"), "udp://127.0.9.40#1");
  EXPECT_EQ(masterUrlOf("udp://127.0.9.40#1"), "udp://127.0.9.40#1");
  EXPECT_EQ(masterUrlOf("can://node7#12#4"), "can://node7#1") << "up to the first #";
  EXPECT_EQ(masterUrlOf("udp://10.0.0.1"), "udp://10.0.0.1#1");
}
