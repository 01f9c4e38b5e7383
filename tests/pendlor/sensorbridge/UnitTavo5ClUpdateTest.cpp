/*
 * Plays the library's part: it calls the update callbacks directly and checks what TTavo5Sys makes
 * of them. A download callback finds its system through a target that PrepareUpdate sets, a
 * container callback through the TFADataContainerUpdate handed to it; both then store a record and
 * post a message to the window. Container and download records share one counter.
 * BuildTavo5SysWithSingleSensor comes before PrepareUpdate, which refuses a function area that the
 * system does not have.
 */
#include <string>

#include <gtest/gtest.h>

#include "pendlor/sensorbridge/UnitTavo5Cl.h"
#include "pendlor/sensorbridge/UnitTavoVantelParams.h"
#include "tests/pendlor/sensorbridge/BridgeFixture.h"
#include "tests/pendlor/sensorbridge/RecordingMessageTarget.h"

// The update's state without a sensor: the progress records and their counter, the system of
// one sensor, the download target of the callbacks and the checks before the library is asked.

namespace bridgetest {
namespace {

using UpdateStateTest = BridgeTest;

TEST_F(UpdateStateTest, ProgressRecordsCountWritesUntilTheyAreRead) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  TVantelContainerUpdateCallbackData container;
  container.FANo = 1;
  container.DeviceNumberStr = u"49000001";
  container.Step = 3;
  EXPECT_TRUE(sys.WriteContainerUpdateCallbackData(container));
  TVantelDownloadUpdateCallbackData download;
  download.StatusStrUpdater = u"downloading";
  EXPECT_TRUE(sys.WriteDownloadUpdateCallbackData(download));

  uint16_t count = 0;
  // Both writes above raised the same counter, so this read reports 2 although one container
  // record is waiting. A read reports the counter as it stood and then takes one off: 2, 1, 0 over
  // the next reads.
  const TVantelContainerUpdateCallbackData first = sys.ReadContainerUpdateCallbackData(count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first.DeviceNumberStr, u"49000001");
  EXPECT_EQ(first.Step, 3u);
  // The container read takes its record away; the download read leaves it.
  EXPECT_EQ(sys.ReadContainerUpdateCallbackData(count).DeviceNumberStr, u"");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(sys.ReadDownloadUpdateCallbackData(count).StatusStrUpdater, u"downloading");
  EXPECT_EQ(count, 0);
  // This getter has no count parameter, so it suits a look at the record that must not count as a
  // read.
  EXPECT_EQ(sys.GetDownloadUpdateCallbackData().StatusStrUpdater, u"downloading");
  // A read at zero leaves the counter at zero; an unsigned step down would show as 0xFFFF in the
  // next read.
  sys.ReadDownloadUpdateCallbackData(count);
  EXPECT_EQ(count, 0);

  // The counter stops at its top.
  for (int i = 0; i < 0x10005; ++i) sys.WriteContainerUpdateCallbackData(container);
  // 0x10005 is 65541 writes, six more than 16 bits can count. A counter that wrapped would give 5
  // here.
  sys.ReadContainerUpdateCallbackData(count);
  EXPECT_EQ(count, 0xFFFF);
  // Clearing must reset the counter along with the record, since the single read before it took
  // only one off.
  sys.ClearContainerUpdateCallbackData();
  EXPECT_EQ(sys.ReadContainerUpdateCallbackData(count).FANo, 0);
  EXPECT_EQ(count, 0);
}

TEST_F(UpdateStateTest, SystemOfOneSensor) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  // The last argument is the sensor object. It is null here and in the tests below, and several of
  // their results depend on that.
  sys.BuildTavo5SysWithSingleSensor(u"LUMO600-E 3", u"49000001", u"udp://127.0.0.1:1", nullptr);
  EXPECT_EQ(sys.SensorCount(), 1);
  EXPECT_EQ(sys.FACount(), 1);
  // Sensors are numbered from 0, while function areas and the places within them are numbered from
  // 1.
  const TSensorData data = sys.GetSensorData(0);
  EXPECT_EQ(data.ProductName, u"LUMO600-E 3");
  EXPECT_EQ(data.DeviceNumberStr, u"49000001");
  EXPECT_EQ(data.OwnAddr, 1);
  EXPECT_EQ(data.GatewayAddr, 1);
  EXPECT_EQ(data.FASenCnt, 1);
  EXPECT_EQ(data.FAAddr, 1);
  EXPECT_EQ(data.DoorAddr, 1);
  EXPECT_EQ(sys.GetSensorURL(0), u"udp://127.0.0.1:1");
  EXPECT_FALSE(sys.GetSensorExcluded(0));
  EXPECT_TRUE(sys.IsInSensorIncludeList(u"LUMO600-E 3", u"49000001"));
  EXPECT_EQ(sys.SensorIncludeList().SensorCount, 1);
  EXPECT_EQ(sys.GetFAAddr(1), 1);
  EXPECT_EQ(sys.GetFADoorAddr(1), 1);
  EXPECT_EQ(sys.GetFASenCnt(1), 1);
  EXPECT_TRUE(sys.GetFAGroupComplete(1));
  const TTavo5FASenAssignments assignments = sys.GetFASenAssignments(1);
  // The index is the place in the function area and the value is the sensor's index, so place 1
  // holds sensor 0. As 0 is a real sensor, an empty place is marked with -1.
  EXPECT_EQ(assignments[1], 0);
  for (int slot = 2; slot <= TTavo5FASenNoHigh; ++slot) EXPECT_EQ(assignments[slot], -1) << slot;
  const TFADataContainerUpdate* user = sys.GetFADataContainerUpdate(1);
  ASSERT_NE(user, nullptr);
  // This record is the callback's only way back to the system, so it has to point at this very
  // object.
  EXPECT_EQ(user->Tavo5Sys, &sys);
  EXPECT_EQ(user->FANo, 1);
  EXPECT_EQ(sys.GetFAUpdateMethod(1), UPDATE_METHOD_NONE);
}

TEST_F(UpdateStateTest, DownloadCallbacksStoreOnlyForTheirTarget) {
  RecordingMessageTarget target;
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  sys.AssignDestinationWindowHandle(&target);
  sys.BuildTavo5SysWithSingleSensor(u"LUMO600-E 3", u"49000001", u"udp://127.0.0.1:1", nullptr);
  int32_t errorNo = 0;
  // With one function area, 2 is the first number past the range.
  EXPECT_FALSE(sys.PrepareUpdate(2, UPDATE_METHOD_DOWNLOAD, errorNo));
  EXPECT_EQ(errorNo, ErrFANoOutOfRange);
  ASSERT_TRUE(sys.PrepareUpdate(1, UPDATE_METHOD_DOWNLOAD, errorNo));

  TVantelString line(string_new("fetching firmware"));
  // These callbacks take no system argument, so what they store depends entirely on the target set
  // by the last PrepareUpdate.
  UpdaterStatusCallback(line.get());
  DownloadProgressCallback(DL_UPDATE_STATE_DOWNLOADING, 0.5f);
  ServerStatusCallback(line.get());
  uint16_t count = 0;
  // The three calls filled one record between them, each leaving the others' fields alone: the
  // updater's text is still there after the progress and server calls. The counter counts calls,
  // hence 3.
  const TVantelDownloadUpdateCallbackData data = sys.ReadDownloadUpdateCallbackData(count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(data.FANo, 1);
  EXPECT_EQ(data.FAAddr, 1);
  EXPECT_EQ(data.FASenNo, 1);
  EXPECT_EQ(data.DeviceNumberStr, u"49000001");
  EXPECT_EQ(data.StatusStrUpdater, u"fetching firmware");
  EXPECT_EQ(data.StatusStrServer, u"fetching firmware");
  EXPECT_EQ(data.Step, DL_UPDATE_STATE_DOWNLOADING);
  EXPECT_EQ(data.StepProgress, 0.5f);
  // The last value tells the window which record to read: 1 for download progress, 0 for container
  // progress.
  const RecordingMessageTarget::Post post{ContainerUpdateProgressMessageNo, 1, 1};
  EXPECT_EQ(target.taken(), (std::vector<RecordingMessageTarget::Post>{post, post, post}));

  // A window that takes no more posts is reported, and the record is stored all the same.
  target.setRefusing(true);
  // Compared as a difference, so the check does not depend on failures counted earlier.
  const uint64_t failedBefore = PostMessageErrorCount();
  DownloadProgressCallback(DL_UPDATE_STATE_DONE, 1.0f);
  EXPECT_EQ(PostMessageErrorCount(), failedBefore + 1);
  EXPECT_EQ(sys.GetDownloadUpdateCallbackData().Step, DL_UPDATE_STATE_DONE);
  target.setRefusing(false);

  // Address-based updates have no download target.
  ASSERT_TRUE(sys.PrepareUpdate(1, UPDATE_METHOD_ADDRESSBASED, errorNo));
  sys.ReadDownloadUpdateCallbackData(count);
  DownloadProgressCallback(DL_UPDATE_STATE_FAILED, 0.0f);
  UpdaterStatusCallback(line.get());
  // DONE is still the stored step, so the FAILED report was dropped. The window's three posts are
  // those from before it refused.
  EXPECT_EQ(sys.GetDownloadUpdateCallbackData().Step, DL_UPDATE_STATE_DONE);
  EXPECT_EQ(target.taken().size(), 3u);

  // Nor has a system that is gone.
  {
    TTavo5Sys other(rideOutcome, false, false, false, false);
    other.BuildTavo5SysWithSingleSensor(u"P", u"49000002", u"udp://127.0.0.1:2", nullptr);
    // The target moves to the inner system, which is destroyed at the end of this block.
    ASSERT_TRUE(other.PrepareUpdate(1, UPDATE_METHOD_DOWNLOAD, errorNo));
  }
  // Nothing is asserted after this call; it has to return without reaching the destroyed system.
  DownloadProgressCallback(DL_UPDATE_STATE_FAILED, 0.0f);
}

TEST_F(UpdateStateTest, ContainerProgressGoesToTheSlotOfItsSensor) {
  RecordingMessageTarget target;
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  sys.AssignDestinationWindowHandle(&target);
  // A handle the callback only compares.
  auto* sensor = reinterpret_cast<zent_Lumo600*>(0x1000);
  sys.BuildTavo5SysWithSingleSensor(u"P", u"49000001", u"udp://127.0.0.1:1", nullptr);
  // A copy, because the system hands out a pointer to const and the callback is given a writable
  // one.
  TFADataContainerUpdate user = *sys.GetFADataContainerUpdate(1);
  // The figures belong together: 10 percent of the first of 4 steps is 2.5 percent of the whole.
  ContainerUpdateProgressCallback(&user, sensor, PERFORM_APPLICATION_UPDATE, 1, 4, 10.0, 2.5);
  uint16_t count = 0;
  sys.ReadContainerUpdateCallbackData(count);
  EXPECT_EQ(count, 0) << "no slot holds the sensor";
  // The sensor was built without an object, so a null handle equals the one in place 1 and the
  // report is stored there.
  ContainerUpdateProgressCallback(&user, nullptr, PERFORM_APPLICATION_UPDATE, 1, 4, 10.0, 2.5);
  const TVantelContainerUpdateCallbackData data = sys.ReadContainerUpdateCallbackData(count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(data.FASenNo, 1);
  EXPECT_EQ(data.FAAddr, 1);
  EXPECT_EQ(data.DeviceNumberStr, u"49000001");
  EXPECT_EQ(data.UpdateState, PERFORM_APPLICATION_UPDATE);
  EXPECT_EQ(data.TotalSteps, 4u);
  EXPECT_EQ(data.StepPercentage, 10.0);
  EXPECT_EQ(data.TotalPercentage, 2.5);
  EXPECT_EQ(target.taken(), (std::vector<RecordingMessageTarget::Post>{{ContainerUpdateProgressMessageNo, 1, 0}}));
  // Function areas that the system does not have are left alone.
  for (uint8_t faNo : {0, 2}) {
    // 0 and 2 lie on either side of the only function area, 1.
    TFADataContainerUpdate wrong{&sys, faNo};
    ContainerUpdateProgressCallback(&wrong, nullptr, PERFORM_APPLICATION_UPDATE, 1, 4, 10.0, 2.5);
  }
  ContainerUpdateProgressCallback(nullptr, nullptr, PERFORM_APPLICATION_UPDATE, 1, 4, 10.0, 2.5);
  EXPECT_EQ(target.taken().size(), 1u);
}

TEST_F(UpdateStateTest, ChecksBeforeTheLibraryIsAsked) {
  TTavo5Sys sys(rideOutcome, false, false, false, false);
  int32_t code = 0;
  int32_t errorNo = 0;
  // The null sensor is reported ahead of the missing file, and code, which went in as 0, is set as
  // well.
  EXPECT_FALSE(sys.CheckFirmwareFitsHardware(nullptr, u"/none.L6FC", false, code, errorNo));
  EXPECT_EQ(errorNo, ErrNoSensorObject);
  EXPECT_EQ(code, 1);
  std::u16string msg;
  // With no sensors there is nothing that could fail to match, so the result is true and only the
  // text tells this from a real pass.
  EXPECT_TRUE(sys.CheckL6fcFileMatchOfAllSensorsNotExcluded(u"/none.L6FC", false, msg));
  EXPECT_EQ(msg, u"No sensor");

  sys.BuildTavo5SysWithSingleSensor(u"P", u"49000001", u"udp://127.0.0.1:1", nullptr);
  EXPECT_FALSE(sys.CheckL6fcFileMatchOfAllSensorsNotExcluded(u"/none.L6FC", false, msg));
  EXPECT_EQ(msg, u"Firmware check failed (585)") << "the sensor has no object";
  // Starts as DOWNLOAD so that NONE afterwards proves the failing call reset it.
  UPDATE_METHOD method = UPDATE_METHOD_DOWNLOAD;
  EXPECT_FALSE(sys.CheckUpdateMethod(2, u"/none.L6FC", false, method, errorNo));
  EXPECT_EQ(errorNo, ErrFANoOutOfRange);
  EXPECT_EQ(method, UPDATE_METHOD_NONE);
  EXPECT_FALSE(sys.CheckUpdateMethod(1, u"/none.L6FC", false, method, errorNo));
  EXPECT_EQ(errorNo, ErrUpdateFileMissing);
  bool result = true;
  // One entry and a true result go in, so that the checks below show both being reset even when
  // the function area is refused.
  TVantelUpdateResultRecList results(1);
  EXPECT_FALSE(sys.PerformContainerUpdate(0, u"/none.L6FC", false, false, false, 0, result, results, errorNo));
  EXPECT_EQ(errorNo, ErrFANoOutOfRange);
  EXPECT_FALSE(result);
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(sys.PerformContainerUpdate(1, u"/none.L6FC", false, false, false, 0, result, results, errorNo));
  EXPECT_EQ(errorNo, ErrUpdateFileMissing);
}

} // namespace
} // namespace bridgetest
