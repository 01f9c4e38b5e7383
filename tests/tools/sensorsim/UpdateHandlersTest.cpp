// The simulated sensor's side of a downloading update: the HTTP download from the update file
// server on 127.0.0.1 (whole and in ranges of both forms), the check of what came, and the
// update protocol that reports it.

#include "tools/sensorsim/UpdateHandlers.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/support/UpdateContainer.h"
#include "tests/vantel/firmware/fileserver/ServerFixture.h"
#include "tools/sensorsim/HttpFetch.h"
#include "vantel/utp/UtpUpdateMessages.h"

namespace zent::sensorsim {
namespace {

using testing::imageBytes;
using testing::writeUpdateContainer;

// The file server of the test on 127.0.0.1 and a free port, with a container registered.
class DownloadTest : public ::testing::Test {
protected:
  // The file's name on disk has a space, but it is registered under the escaped form, the same
  // text the tests put in their URIs. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    container = fixture.folder / "Lumo600 X.l6fc";
    ASSERT_TRUE(writeUpdateContainer(container, "Lumo600_Application_1_0815.ldr", application, 200000));
    fixture.server->serveFile("Lumo600%20X.l6fc", container);
    fixture.server->startListening();
  }

  // The path must bring its own leading slash, as none is put between it and the port.
  std::string uriOf(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(fixture.settings.listenPort) + path;
  }

  // Reads the container back from disk, so downloads are compared with the stored file and not
  // with the image packed inside it.
  std::string fileBytes() const {
    std::ifstream in(container, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const std::vector<char> application = imageBytes(70000, 1);
  testing::ServerFixture fixture;
  std::string container;
};

TEST_F(DownloadTest, WholeAndRangedDownloadsGiveTheFile) {
  const std::string bytes = fileBytes();
  struct Case {
    const char* name;
    RangeForm form;
    size_t rangeSize;
    // HTTP requests the download should take. The ranged cases round up, so a partly filled last
    // range counts: with ranges of 65536, a file of 65536 bytes takes 1 and one of 65537 takes 2.
    int requests;
  } cases[] = {
      {"whole", RangeForm::Whole, 0, 1},
      {"standard ranges", RangeForm::Standard, 65536, static_cast<int>((bytes.size() + 65535) / 65536)},
      {"sensor-form ranges", RangeForm::SensorForm, 100000, static_cast<int>((bytes.size() + 99999) / 100000)},
      {"one range for all", RangeForm::Standard, bytes.size(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FetchResult result = fetchHttp(uriOf("/Lumo600%20X.l6fc"), c.form, c.rangeSize);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.requests, c.requests);
    EXPECT_TRUE(result.body == bytes);
  }

  // The image comes out without its container. The version equals the last part of the packed
  // file's name and is text, so its leading zero stays.
  const std::optional<ApplicationImage> image = applicationImageOf(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->version, "0815");
  EXPECT_TRUE(image->data == std::vector<uint8_t>(application.begin(), application.end()));
}

TEST_F(DownloadTest, FailedDownloadsAndFilesThatAreNoContainer) {
  EXPECT_FALSE(fetchHttp(uriOf("/missing.l6fc"), RangeForm::Whole, 0).ok);
  EXPECT_FALSE(fetchHttp(uriOf("/missing.l6fc"), RangeForm::Standard, 65536).ok);
  EXPECT_FALSE(fetchHttp("ftp://127.0.0.1/x", RangeForm::Whole, 0).ok);
  EXPECT_FALSE(fetchHttp("http://127.0.0.1:1/x", RangeForm::Whole, 0).ok) << "nothing listens there";

  EXPECT_FALSE(applicationImageOf(""));
  EXPECT_FALSE(applicationImageOf(fileBytes().substr(0, 1000))) << "a cut container";
  // A complete container with the same image bytes, but labelled as a movie: being intact is not
  // enough to yield an application image. It is read from disk and never registered with the
  // server.
  const std::string movie = fixture.folder / "movie.uff";
  ASSERT_TRUE(writeUpdateContainer(movie, "Lumo600_Application_2.ldr", application, 0, "LUMO600 Movie"));
  std::ifstream in(movie, std::ios::binary);
  EXPECT_FALSE(applicationImageOf(std::string(std::istreambuf_iterator<char>(in), {})));
}

// The install request on a simulated sensor starts the download; the polls report it.
TEST_F(DownloadTest, AnAcceptedInstallDownloadsChecksAndWritesTheImage) {
  struct Case {
    const char* name;
    std::string path;
    RangeForm form;
    uint8_t status;
  } cases[] = {
      {"whole", "/Lumo600%20X.l6fc", RangeForm::Whole, 23},
      {"ranged", "/Lumo600%20X.l6fc", RangeForm::SensorForm, 23},
      {"missing", "/nothing.l6fc", RangeForm::Whole, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sensor and state are new for each case, so an image written by one case cannot satisfy the
    // next.
    SimulatedSensor sensor(1, "SN-1");
    auto state = std::make_shared<UpdateState>();
    // Set before the install request, because that request starts the download.
    state->rangeForm = c.form;
    addUpdateHandlers(sensor, state);
    const std::string uri = uriOf(c.path);
    // The rest of the fixed-length array is zero, and the state must give the id back as plain
    // "ID" without that padding.
    const char id[utp::updateTextLength] = "ID";
    const utp::UtpUpdateInstallUpdateRequestMessage install(1, 252, id, 0u, static_cast<uint16_t>(uri.size()),
                                                           reinterpret_cast<const uint8_t*>(uri.data()));
    // Even the missing file gets its one reply here: the outcome of the download shows only in the
    // later poll.
    ASSERT_EQ(sensor.handle(install, 2).size(), 1u);
    // Waits for the download to end; without this the poll could report a status from the middle
    // of it.
    state->joinDownload();
    const utp::UtpUpdateRetrieveUpdateStateRequestMessage poll(1, 252);
    const std::vector<Reply> replies = sensor.handle(poll, 2);
    ASSERT_EQ(replies.size(), 1u);
    const utp::UtpUpdateRetrieveUpdateStateResponseMessage response(replies[0].message.get());
    utp::TypedEnum<utp::__update_status_enumeration, unsigned char> status;
    ASSERT_TRUE(response.getUpdateStatusEnumeration(status));
    EXPECT_EQ(status.getValue(), c.status);
    // Guards the fields shared with the download until the end of this case. Declared after state,
    // it is released before state goes.
    std::lock_guard<std::mutex> guard(state->mutex);
    EXPECT_EQ(state->updateId, "ID");
    if (c.status == 23) {
      EXPECT_TRUE(state->flash == std::vector<uint8_t>(application.begin(), application.end()));
      EXPECT_EQ(state->pendingVersion, "0815");
      EXPECT_EQ(state->runningVersion, "1") << "until the restart";
    } else {
      // A failed download must leave the flash untouched and say why in downloadError.
      EXPECT_TRUE(state->flash.empty());
      EXPECT_FALSE(state->downloadError.empty());
    }
  }
}

} // namespace
} // namespace zent::sensorsim
