/*
 * Raw characters are pushed into the receiver in pieces of different sizes, as a serial line might
 * deliver them, and the tests check which messages come out, which errors are reported and which
 * characters stay buffered. A Recorder copies the receiver's state while each callback runs, since
 * later characters can replace it. Most stream shapes share one table; lost synchronisation,
 * echoes and a change of the expected source have their own tests, because there the state between
 * calls matters.
 */
#include "pendlor/comm/UnitTavoProtClRec.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pendlor::comm;

std::string Frame(uint8_t des, uint8_t src, std::string_view msg) { return BuildTavoFrame(BuildTavoDatagram(des, src, msg).Str()).Str(); }

// A receiver with every method pointer recording what it got.
struct Recorder {
  TTavoFrameReceiver rec;
  std::vector<std::string> delivered; // DK, Ver and payload of each relevant message
  std::vector<std::string> errors;    // code and text at each error report
  int firstEchoes = 0, evaluations = 0;

  explicit Recorder(uint8_t expSrc = 1) {
    rec.AssignExpSrcAddr(expSrc);
    rec.fTavoDataGrRelevantProc = [this](const TTavoMsgDataSet& set) {
      delivered.push_back(std::string{set.DK, static_cast<char>(set.Ver)} + set.PayLoad.Str());
    };
    rec.fTavoMsgEvalProc = [this] { ++evaluations; };
    rec.fFirstLocalEchoDetectProc = [this] { ++firstEchoes; };
    rec.fTavoErrEvalProc = [this] {
      // Stray characters before a frame are held apart from the bytes of a faulty frame, so the
      // status decides which of the two texts belongs to this report.
      const bool preceding = rec.TavoFrameRecCtrl().TavoFrameRecStatus == idgrCharsPreceedingFrameFound;
      errors.push_back(std::to_string(rec.RecCode()) + ":" + (preceding ? rec.TavoFrameRecCtrl().CharsPreceedingFrame : rec.RecMsgBytes()));
    };
  }
};

TEST(TavoFrameReceiverTest, StreamsAreCutIntoFramesAsTheTableSays) {
  const std::string v = Frame(254, 1, "V\x20<B47 1.0>");
  const std::string s = Frame(254, 1, "S\x20" + std::string(11, '\0'));
  // The literal is split because E is a hex digit and would otherwise join the \x10 escape.
  std::string badCheck = Frame(254, 1, "E\x10" "E\x00");
  badCheck.back() ^= 0x55;
  const struct {
    const char* name;
    uint8_t expSrc;
    std::vector<std::string> chunks;
    std::vector<std::string> delivered;
    std::vector<std::string> errors;
    // Characters still buffered after the last chunk. A header of seven characters leaves the
    // buffer once it is judged: nine characters of a frame leave 2, and a refused header before a
    // five-byte message leaves 5 + 1 check byte = 6.
    size_t kept;
  } cases[] = {
      {"202 garbage characters stay", 1, {std::string(202, 'g')}, {}, {}, 202},
      {"the 203rd discards all but 3", 1, {std::string(202, 'g'), "h"}, {}, {}, 3},
      {"stray characters reported, then the frame at once", 1, {"xy" + v}, {"V\x20<B47 1.0>"}, {"0:xy"}, 0},
      {"a frame split over three events", 1, {v.substr(0, 3), v.substr(3, 6), v.substr(9)}, {"V\x20<B47 1.0>"}, {}, 0},
      {"two frames in one event, in order", 1, {v + s}, {"V\x20<B47 1.0>", "S\x20" + std::string(11, '\0')}, {}, 0},
      // (its addresses are equal: the header check drops it)
      {"any device: 254 to 254 is not relevant", 255, {Frame(254, 254, "V\x20<a>")}, {}, {"256:403 TAVO\xFE\xFE\x05"}, 6},
      {"any device: 7 to 254 is", 255, {Frame(254, 7, "V\x20<a>")}, {"V\x20<a>"}, {}, 0},
      {"another device is dropped", 1, {Frame(254, 2, "V\x20<a>")}, {}, {}, 0},
      {"a bad check byte, then the next frame", 1, {badCheck + v}, {"V\x20<B47 1.0>"}, {"257:" + badCheck}, 0},
      {"a bad header, then the next frame", 1, {"TAVO\x01\x01\x02" + v}, {"V\x20<B47 1.0>"}, {"256:403 TAVO\x01\x01\x02"}, 0},
      {"an incomplete frame waits", 1, {v.substr(0, 9)}, {}, {}, 2},
  };
  for (const auto& c : cases) {
    Recorder r(c.expSrc);
    for (const auto& chunk : c.chunks) r.rec.ProcessReceivedChars(chunk);
    EXPECT_EQ(r.delivered, c.delivered) << c.name;
    EXPECT_EQ(r.evaluations, static_cast<int>(c.delivered.size())) << c.name;
    // Discarding after too much garbage calls no error handler, so the row with 203 characters
    // expects no report although characters are lost.
    EXPECT_EQ(r.errors, c.errors) << c.name;
    EXPECT_EQ(r.rec.TavoFrameRecStr().size(), c.kept) << c.name;
    EXPECT_EQ(r.rec.RelevantTavoMsgReceived(), !c.delivered.empty()) << c.name;
  }
}

TEST(TavoFrameReceiverTest, LostSyncKeepsTheLastThreeAndReports261) {
  Recorder r;
  r.rec.ProcessReceivedChars(std::string(202, 'g'));
  EXPECT_EQ(r.rec.RecCode(), 0);
  // 202 + 3 = 205 characters exceed the limit of 202. The garbage moves to the message bytes and
  // the last three stay, as they may be the start of a frame.
  r.rec.ProcessReceivedChars("TAV");
  EXPECT_EQ(r.rec.RecCode(), 261);
  EXPECT_EQ(r.rec.RecMsgBytes(), std::string(202, 'g'));
  EXPECT_EQ(r.rec.TavoFrameRecStr(), "TAV");
  // The kept characters start the next frame.
  const std::string v = Frame(254, 1, "V\x20<x>");
  r.rec.ProcessReceivedChars(v.substr(3));
  EXPECT_EQ(r.delivered, std::vector<std::string>{"V\x20<x>"});
}

TEST(TavoFrameReceiverTest, TheOwnRequestSetsTheEchoFlagsAndIsNotDelivered) {
  Recorder r(5);
  const std::string request = Frame(5, 254, "V\x20");
  // A frame from 254 to the expected device is the PC's own request heard again. It comes twice to
  // show that the first-echo callback runs only once.
  r.rec.ProcessReceivedChars(request + request);
  EXPECT_TRUE(r.rec.EchoDetected());
  EXPECT_TRUE(r.rec.FirstEchoDetected());
  EXPECT_EQ(r.firstEchoes, 1);
  EXPECT_TRUE(r.delivered.empty());
  EXPECT_EQ(r.rec.RecTavoFrame(), request);
  // The flag follows the last frame.
  r.rec.ProcessReceivedChars(Frame(254, 5, "V\x20<a>"));
  EXPECT_FALSE(r.rec.EchoDetected());
  EXPECT_TRUE(r.rec.FirstEchoDetected());
  EXPECT_EQ(r.delivered.size(), 1u);
}

TEST(TavoFrameReceiverTest, SettingTheSourceResetsTheReceiver) {
  Recorder r;
  // Six characters of a header are pending; changing the source must drop them, or they would be
  // joined to what comes next.
  r.rec.ProcessReceivedChars("TAVO\xFE\x01");
  r.rec.SetExpSrcAddr(3);
  EXPECT_TRUE(r.rec.TavoFrameRecStr().empty());
  EXPECT_EQ(r.rec.TavoFrameRecCtrl().TavoFrameRecStatus, idgrFrameSyncLost);
  r.rec.AssignExpSrcAddr(4);
  EXPECT_EQ(r.rec.ExpSrcAddr(), 4);
  EXPECT_EQ(r.rec.ExpDesAddr(), 254);
}

} // namespace
