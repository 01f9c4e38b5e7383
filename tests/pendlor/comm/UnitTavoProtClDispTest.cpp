/*
 * Whole frames are built in memory and given to a receiver and decoder without a port, and the
 * tests look at the flags, values, code and text left behind and at the handlers that ran. In
 * normal operation bytes enter through the receiver, which passes the message on to the decoder;
 * in installation mode they enter through the decoder itself, once InstModeStarted has been
 * called. The handlers record into vectors of the fixture, so an expected vector checks their
 * order too. The decoder keeps its state between messages, and tests that send several rely on
 * what the earlier ones left.
 */
#include "pendlor/comm/UnitTavoProtClDisp.h"
#include "pendlor/comm/UnitTavoProtRead.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pendlor::comm;
using pendlor::foundation::dsClosed;
using pendlor::foundation::dsOpen;

// Source comes before destination here, the reverse of BuildTavoDatagram. The defaults make an
// answer from device 1 to the PC at 254.
std::string Frame(std::string_view msg, uint8_t src = 1, uint8_t des = 254) {
  return BuildTavoFrame(BuildTavoDatagram(des, src, msg).Str()).Str();
}
// A payload with NUL bytes has to come in as a std::string built with its length; a bare literal
// would end at the first NUL.
std::string Msg(char dk, uint8_t ver, std::string_view payload) { return std::string{dk, static_cast<char>(ver)} + std::string(payload); }

// A decoder on a receiver fed with bytes, every handler recording that it ran.
struct Fixture {
  TTavoFrameReceiver rec;
  // Has to stay below rec: members are built in the order of declaration, and dec is built from
  // rec.
  TTavoProtDecoder dec{rec};
  std::vector<std::string> calls;

  Fixture() {
    rec.AssignExpSrcAddr(1);
    // The handlers capture this, so a Fixture must stay where it was built; those of a copy would
    // go on recording into the original.
    dec.fHandleConfirmationProc = [this](bool, bool, uint8_t, bool, bool, bool) { calls.push_back("confirm"); };
    dec.fHandleErrorMsg10Proc = [this](char rdk, uint8_t errNo, const TTavoPayload&) {
      calls.push_back(std::string("error10 ") + rdk + " " + std::to_string(errNo));
    };
    dec.fHandleUnknownMsgProc = [this](char dk, uint8_t ver, const std::string& payload) {
      calls.push_back(std::string("unknown ") + dk + " " + std::to_string(ver) + " " + payload);
    };
    dec.fShowRespDispStrProc = [this] { calls.push_back("show"); };
    dec.fSendQueryMsgProc = [this] { calls.push_back("query"); };
    dec.fHandleDoorAndCountStatusProc = [this](auto...) { calls.push_back("doors"); };
    dec.fHandleCountResProc = [this](auto...) { calls.push_back("counts"); };
    dec.fHandleB47StatusProc = [this](auto...) { calls.push_back("status"); };
    dec.fHandleOperationFlagsProc = [this](uint32_t) { calls.push_back("flags"); };
  }
  void Feed(std::string_view msg) { rec.ProcessReceivedChars(Frame(msg)); }
};

TEST(TavoProtDispatchTest, AnswersSetTheirFieldsCodesAndHandlers) {
  {
    Fixture f;
    // The payload names the answered letter U, then error number 0, then one more byte, which is
    // taken as runlevel 5.
    f.Feed(Msg('E', 0x10, std::string("U\x00\x05", 3)));
    EXPECT_EQ(f.dec.fRunlevel, 5);
    EXPECT_TRUE(f.dec.fRunlevelReceived);
    EXPECT_FALSE(f.dec.fErrorMsgReceived);
    EXPECT_EQ(f.dec.LastRecCode(), 277);
    EXPECT_EQ(f.dec.LastRecMsg(), "E 00 \x05");
    EXPECT_EQ(f.calls, (std::vector<std::string>{"confirm", "show", "query"}));
  }
  {
    Fixture f; // two bytes of ERR: an acknowledgement without a runlevel
    f.Feed(Msg('E', 0x10, std::string("U\x00\x05\x06", 4)));
    EXPECT_FALSE(f.dec.fRunlevelReceived);
    EXPECT_FALSE(f.dec.fErrorMsgReceived);
    EXPECT_EQ(f.calls.front(), "confirm");
  }
  {
    Fixture f;
    // Error number 3 instead of 0 turns the same kind of answer into a refusal: the error handler
    // runs and the write counts as unconfirmed.
    f.Feed(Msg('E', 0x10, std::string("P\x03xy", 4)));
    EXPECT_FALSE(f.dec.fMemWriteConfirmReceived);
    EXPECT_TRUE(f.dec.fErrorMsgReceived);
    EXPECT_EQ(f.calls.front(), "error10 P 3");
  }
  {
    Fixture f; // an answer to a cycle-data request
    f.Feed(Msg('E', 0x10, std::string("Y\x00", 2)));
    EXPECT_EQ(f.dec.LastRecCode(), 10);
  }
  {
    Fixture f;
    f.Feed(Msg('X', 0x10, "ab"));
    EXPECT_EQ(f.dec.LastRecCode(), 258);
    // For a letter without a decoder the text holds the whole frame as received, not just the
    // payload; the handler gets the version as a number, 0x10 becoming 16.
    EXPECT_EQ(f.dec.LastRecMsg(), "X " + Frame(Msg('X', 0x10, "ab")));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"unknown X 16 ab", "show", "query"}));
  }
  {
    Fixture f;
    // F with a version that is not decoded also ends in the unknown handler, but with a code of
    // its own and with the version in hex at the head of the text.
    f.Feed(Msg('F', 0x11, std::string(4, '\0')));
    EXPECT_EQ(f.dec.LastRecCode(), 259);
    EXPECT_EQ(f.dec.LastRecMsg(), "11 " + Frame(Msg('F', 0x11, std::string(4, '\0'))));
    EXPECT_FALSE(f.dec.fOperationFlagsReceived);
    EXPECT_EQ(f.calls.front(), "unknown F 17 " + std::string(4, '\0'));
  }
}

TEST(TavoProtDispatchTest, DoorAnswersTryTheSettingAnswerFirst) {
  Fixture f;
  // Three bytes are one status record: the FA and two door values. They are too short for a
  // setting answer, which needs a record for before and one for after, so the status reading gets
  // its turn.
  f.Feed(Msg('D', 0x10, std::string("\x03\x64\x64", 3))); // FA 3 open
  EXPECT_FALSE(f.dec.fDoorStatusesSetConfirmReceived);
  EXPECT_TRUE(f.dec.fDoorAndCountDataStatusesReceived);
  EXPECT_EQ(f.dec.fB47FACnt, 1);
  EXPECT_EQ(f.dec.fB47FADoorStatuses[0], dsOpen);
  EXPECT_EQ(f.dec.LastRecMsg(), "D 10 01 03 02 00");
  EXPECT_EQ(f.calls.front(), "doors");

  // FA 3 closed before, open after: the setting answer fits, and no status handler runs.
  f.calls.clear();
  // These six bytes could also be cut into two status records for FA 3. Only the order of the
  // attempts makes them a setting answer, so swapping the two would break this case.
  f.Feed(Msg('D', 0x10, std::string("\x03\x00\x00\x03\x64\x64", 6)));
  EXPECT_TRUE(f.dec.fDoorStatusesSetConfirmReceived);
  EXPECT_EQ(f.dec.fB47FADoorStatusesOld[0], dsClosed);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"show", "query"}));

  // A rejected answer clears the flag an earlier one set.
  f.Feed(Msg('D', 0x10, std::string("\x03\x64", 2)));
  EXPECT_FALSE(f.dec.fDoorAndCountDataStatusesReceived);
  EXPECT_FALSE(f.dec.fDoorStatusesSetConfirmReceived);
  EXPECT_EQ(f.dec.LastRecCode(), 274);
}

TEST(TavoProtDispatchTest, CountRecordsFillTheFirstHeightClassRow) {
  Fixture f;
  // The answer below fills row 0 only. This value in row 3 must read 0 afterwards, which shows
  // that old counts are cleared and not just overwritten.
  f.dec.fB47HCCountValueHCFAArr[3][0].Boarding = 99; // left from an earlier answer
  // The two counts come low byte first: 05 00 is 5 boarding and 07 01 is 0x107 alighting.
  f.Feed(Msg('C', 0x30, std::string("\x02\x01\x05\x00\x07\x01", 6)));
  EXPECT_TRUE(f.dec.fCountResultsReceived);
  EXPECT_EQ(f.dec.fB47HCCnt, 1);
  EXPECT_FALSE(f.dec.fHeightClassificationUsed);
  // The unary plus gives EXPECT_EQ a promoted copy of the field instead of a reference to it.
  EXPECT_EQ(+f.dec.fB47HCCountValueHCFAArr[0][0].Boarding, 5);
  EXPECT_EQ(+f.dec.fB47HCCountValueHCFAArr[0][0].Alighting, 0x107);
  EXPECT_EQ(+f.dec.fB47HCCountValueHCFAArr[3][0].Boarding, 0);
  EXPECT_EQ(f.dec.LastRecCode(), -2);
  EXPECT_EQ(f.dec.LastRecMsg(), "C 30 01 02 01 00 00 0005 0107");
  EXPECT_EQ(f.calls.front(), "counts");
}

TEST(TavoProtDispatchTest, TheEmcSetHandsPayloadsOnRawAndIsUndone) {
  Fixture f;
  std::vector<std::string> raw;
  f.dec.AssignEMC(nullptr, nullptr, nullptr, nullptr,
                  [&](uint8_t ver, const TTavoPayload& p, uint8_t len) { raw.push_back(std::to_string(ver) + ":" + p.Str().substr(0, len)); },
                  nullptr, nullptr, [&](auto...) { raw.push_back("confirm"); });
  f.Feed(Msg('S', 0x20, "raw"));
  // The literal is in two pieces because E is a hex digit and would otherwise be read as part of
  // the \x00 escape.
  f.Feed(Msg('E', 0x11, std::string("\x00" "E\x10", 3))); // version 0x11 takes the 0x10 path here
  EXPECT_EQ(raw, (std::vector<std::string>{"32:raw", "confirm"}));
  EXPECT_FALSE(f.dec.fB47StatusReceived);
  EXPECT_TRUE(f.calls.empty()); // neither display nor query pointer

  // From here on the handlers set by the Fixture run again. As calls was still empty, its first
  // entry comes from the status message below.
  f.dec.UnassignEMC();
  f.Feed(Msg('S', 0x20, std::string(11, '\0')));
  EXPECT_EQ(raw.size(), 2u);
  EXPECT_TRUE(f.dec.fB47StatusReceived);
  EXPECT_EQ(f.calls.front(), "status");
}

TEST(TavoProtDispatchTest, CanFramesOutsideAnExchangeKeepOnlyTheNewest) {
  Fixture f;
  for (int i = 0; i < 300; ++i) {
    // Four bytes of identifier, low byte first, then the length 1 and a single data byte. The loop
    // counter serves as identifier, so the survivors can be told apart.
    std::string payload = LongWordToLEStr(static_cast<uint32_t>(i)) + std::string("\x01\x2A", 2);
    f.Feed(Msg('A', 0x50, payload));
  }
  ASSERT_EQ(f.dec.RecEmbCanTavoFrameList().size(), TTavoProtDecoder::MaxEmbCanTavoFrames);
  uint32_t id = 0;
  uint8_t len = 0;
  TCANData data{};
  SplitEmbCanTavoFrame(f.dec.RecEmbCanTavoFrameList().front(), id, len, data);
  // With N frames kept out of 300, the identifiers 300 - N to 299 remain, and the front of the
  // list is the oldest of them.
  EXPECT_EQ(id, 300u - TTavoProtDecoder::MaxEmbCanTavoFrames);
}

// ---- Installation mode ----

struct InstMode : Fixture {
  std::vector<std::pair<uint32_t, std::string>> cycles; // gap and values of each valid cycle
  std::vector<uint8_t> errFAs;

  // Address and element count are set before the mode starts, and no bytes are streamed until the
  // handlers are in place.
  InstMode(uint8_t fa, uint8_t elemCnt) {
    dec.fInstModeFAAddr = fa;
    dec.fInstModeElemCnt = elemCnt;
    dec.InstModeStarted();
    dec.fSignValuesMsgValidProc = [this](uint8_t, uint8_t, uint32_t gap, const std::string& v) { cycles.emplace_back(gap, v); };
    dec.fErrMsgFADispProc = [this](uint8_t fa) { errFAs.push_back(fa); };
  }
  // A cycle of groups of two elements with the values 1 and 2.
  void Cycle(uint8_t fa, uint8_t cycleNo, size_t groups) {
    std::string payload{static_cast<char>(fa), static_cast<char>(cycleNo)};
    // Three bytes carry two elements, and the decoder gives each element back as two bytes, low
    // byte first: 01 02 00 becomes 01 00 02 00.
    for (size_t i = 0; i < groups; ++i) payload += std::string("\x01\x02\x00", 3);
    Stream(Frame(Msg('Y', 0x10, payload)));
  }
  // The second argument is the number of characters waiting and the third the size of the input
  // queue; short test streams stay well below it.
  void Stream(std::string_view bytes) { dec.InstModeProcessChars(bytes, bytes.size(), 32767); }
};

TEST(TavoInstModeTest, GapsFillWithZeroCycles) {
  const std::string one("\x01\x00\x02\x00\x01\x00\x02\x00", 8);
  {
    InstMode m(2, 4);
    m.Cycle(2, 10, 2);
    m.Cycle(2, 11, 2);
    // Cycle 12 is missing, so the gap is 2 and eight zero bytes, one cycle of four elements, stand
    // before the values of cycle 13. The cycle count rises by the gap: 1 + 1 + 2 = 4.
    m.Cycle(2, 13, 2);
    ASSERT_EQ(m.cycles.size(), 3u);
    EXPECT_EQ(m.cycles[0], std::make_pair(1u, one));
    EXPECT_EQ(m.cycles[1].first, 1u);
    EXPECT_EQ(m.cycles[2], std::make_pair(2u, std::string(8, '\0') + one));
    EXPECT_EQ(m.dec.fInstModeCycleCnt, 4u);
    EXPECT_EQ(m.dec.LastRecMsg(), "Y 02 0D 04 " + one);
  }
  const struct {
    uint8_t first, second;
    // The distance is taken modulo 256: from 250 to 2 it is 8, from 255 to 0 it is 1. The same
    // number twice counts as a full round of 256, not as 0.
    uint32_t gap;
  } rows[] = {{250, 2, 8}, {7, 7, 256}, {255, 0, 1}};
  for (const auto& row : rows) {
    InstMode m(2, 4);
    m.Cycle(2, row.first, 2);
    m.Cycle(2, row.second, 2);
    ASSERT_EQ(m.cycles.size(), 2u);
    EXPECT_EQ(m.cycles[1].first, row.gap) << int(row.first) << " " << int(row.second);
    // A gap of 8 gives 64 bytes: seven zero cycles and the received one, at 8 bytes each.
    EXPECT_EQ(m.cycles[1].second.size(), 8 * row.gap);
  }
}

TEST(TavoInstModeTest, CyclesOfAnotherShapeOrFunctionAreaAreReported) {
  InstMode m(2, 5);
  m.Cycle(2, 1, 3); // 5 elements come as 6 values
  EXPECT_EQ(m.cycles.size(), 1u);
  // Two groups hold four values, too few for five elements.
  m.Cycle(2, 2, 2);
  EXPECT_EQ(m.dec.LastRecCode(), 273);
  // The shape is right this time, so only the foreign FA can be the reason for the refusal.
  m.Cycle(4, 3, 3);
  EXPECT_EQ(m.dec.LastRecCode(), 260);
  // After FA and cycle number a single byte is left, which is no whole group of three.
  m.Stream(Frame(Msg('Y', 0x10, "\x02\x04\x01")));
  EXPECT_EQ(m.dec.LastRecCode(), 272);
  // One group would be too few as well, yet the version's code is expected, so the version has to
  // be judged before the shape.
  m.Stream(Frame(Msg('Y', 0x11, "\x02\x04\x01\x02\x03")));
  EXPECT_EQ(m.dec.LastRecCode(), 259);
  EXPECT_EQ(m.cycles.size(), 1u);
  // 273 names the FA; the others clear it.
  EXPECT_EQ(m.errFAs, (std::vector<uint8_t>{2, 0, 0, 0}));
}

TEST(TavoInstModeTest, OnlyTheExpectedAnalyzerIsHeard) {
  InstMode m(2, 2);
  // The normal receiver takes 255 as any device; here it is compared as it stands, so the cycle
  // from address 1 is dropped.
  m.rec.AssignExpSrcAddr(255); // no wildcard here
  m.Cycle(2, 1, 1);
  EXPECT_TRUE(m.cycles.empty());
}

TEST(TavoInstModeTest, DoorsAndCountsDuringTheMode) {
  InstMode m(2, 2);
  m.Stream(Frame(Msg('D', 0x10, std::string("\x02\x64\x64", 3))));
  EXPECT_EQ(m.dec.LastRecCode(), 1);
  // A count result for a requested FA of a scan over all FAs.
  InstMode s(0xFF, 2);
  s.dec.AddInstModeCountsRequest(3);
  // Fetching the address also marks the request as sent, and only a sent request can be matched by
  // a result.
  EXPECT_EQ(s.dec.GetNextInstModeCountsRequestAddr(), 3);
  s.Stream(Frame(Msg('C', 0x30, std::string("\x03\x01\x05\x00\x07\x00", 6))));
  EXPECT_EQ(s.dec.LastRecCode(), 3);
  EXPECT_FALSE(s.dec.GetInstModeCountsPending());
  // A result for an FA nobody asked for.
  s.dec.AddInstModeCountsRequest(3);
  s.dec.AddInstModeCountsRequest(4);
  // Only FA 3 is marked as sent by this. FA 4 is in the list but not sent, so its result counts as
  // unrequested and the whole list is dropped.
  s.dec.GetNextInstModeCountsRequestAddr();
  s.Stream(Frame(Msg('C', 0x30, std::string("\x04\x01\x05\x00\x07\x00", 6))));
  EXPECT_EQ(s.dec.LastRecCode(), 260);
  EXPECT_EQ(s.errFAs.back(), 0);
  EXPECT_FALSE(s.dec.GetInstModeCountsPending());
}

TEST(TavoInstModeTest, TheCountRequestListFollowsItsRules) {
  InstMode m(2, 2);
  TTavoProtDecoder& d = m.dec;
  d.AddInstModeCountsRequest(3);
  d.AddInstModeCountsRequest(0xFF);
  // A request for all FAs is ignored while single ones are pending.
  EXPECT_EQ(d.InstModeCountsRequestList().CountsRequests.size(), 1u);
  EXPECT_FALSE(d.InstModeCountsRequestList().RequestForAllFAs);
  EXPECT_EQ(d.GetNextInstModeCountsRequestAddr(), 3);
  d.AddInstModeCountsRequest(5);
  EXPECT_TRUE(d.IsInstModeCountsRequestAddr(3));
  EXPECT_FALSE(d.IsInstModeCountsRequestAddr(5));
  EXPECT_EQ(d.GetNextInstModeCountsRequestAddr(), 5);
  // Address 0 means that no unsent request is left.
  EXPECT_EQ(d.GetNextInstModeCountsRequestAddr(), 0);
  d.AddInstModeCountsRequest(3); // asked again: not sent yet
  EXPECT_FALSE(d.IsInstModeCountsRequestAddr(3));
  d.RemoveInstModeCountsRequest(3);
  EXPECT_EQ(d.InstModeCountsRequestList().CountsRequests.size(), 1u);
  // Address 0 names no FA here but empties the list, which still held FA 5.
  d.RemoveInstModeCountsRequest(0);
  EXPECT_FALSE(d.GetInstModeCountsPending());
  d.AddInstModeCountsRequest(0xFF);
  EXPECT_TRUE(d.InstModeCountsRequestList().RequestForAllFAs);
  d.AddInstModeCountsRequest(4); // nothing while all FAs are asked for
  EXPECT_EQ(d.InstModeCountsRequestList().CountsRequests.size(), 1u);
}

TEST(TavoInstModeTest, AfterADoorEventOnlyWhatEachStepDecodedIsDispatched) {
  const std::string opened = Frame(Msg('D', 0x10, std::string("\x02\x64\x64", 3)));
  // This and the two frames below would report FA 2 as closed if they were decoded, so taking one
  // by mistake would show up as another dispatch.
  std::string badCheck = Frame(Msg('D', 0x10, std::string("\x02\x00\x00", 3)));
  // The last byte is the check byte, and XOR with a nonzero value is sure to change it.
  badCheck.back() = static_cast<char>(badCheck.back() ^ 0x5A);
  const std::string closedForOthers = Frame(Msg('D', 0x10, std::string("\x02\x00\x00", 3)), 1, 253);
  const std::string closedFromOther = Frame(Msg('D', 0x10, std::string("\x02\x00\x00", 3)), 9, 254);
  struct Case {
    const char* what;
    std::string bytes;                 // what follows the door's opening, then a cycle
    int32_t code;                      // of the step before the cycle
    std::vector<uint8_t> dispatched;   // FAs handed to the windows after the opening
  };
  const Case cases[] = {
      {"noise", std::string("\x00\x55\xAA\xFFxTAV", 9), 0, {}},
      {"a bad check byte", badCheck, 257, {0}},
      {"a frame for another PC", closedForOthers, 0, {}},
      {"a frame from another analyzer", closedFromOther, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstMode m(2, 2);
    m.Stream(opened);
    ASSERT_EQ(m.errFAs, (std::vector<uint8_t>{2}));
    // Forget the opening's own dispatch, so that what is recorded next comes from the later steps
    // alone.
    m.errFAs.clear();
    m.Stream(c.bytes);
    m.Cycle(2, 1, 1);
    // A step that decodes nothing must not dispatch the opening of FA 2 a second time; the bad
    // check byte is an event of its own and reports FA 0.
    EXPECT_EQ(m.errFAs, c.dispatched);
    EXPECT_EQ(m.cycles.size(), 1u) << "the cycle after it is whole";
  }
  // The code and text of a bad check byte are the frame's own.
  InstMode m(2, 2);
  m.Stream(opened + badCheck);
  EXPECT_EQ(m.dec.LastRecCode(), 257);
  EXPECT_EQ(m.dec.LastRecMsg(), badCheck);
}

TEST(TavoInstModeTest, AFullInputQueueIsReported) {
  InstMode m(2, 2);
  // No bytes are handed over; the waiting count reaching the queue size is enough. The text is
  // that count as eight hex digits, 32767 being 7FFF.
  m.dec.InstModeProcessChars("", 32767, 32767);
  EXPECT_EQ(m.dec.LastRecCode(), 4097);
  EXPECT_EQ(m.dec.LastRecMsg(), "00007FFF");
  EXPECT_EQ(m.errFAs, (std::vector<uint8_t>{0}));
}

} // namespace
