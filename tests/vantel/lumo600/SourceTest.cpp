/*
 * Checks that sources push to their attached sinks in order of attachment, and that both ends of a
 * link stay in step when either side attaches, detaches or is destroyed. A NamedSink writes its
 * name to a log shared by the test, and pushed() clears that log, pushes one record and joins the
 * names, so "ACB" tells both who was called and in which order. TwoSided counts the calls on two
 * independent sink bases. The replaced global operator new counts allocations while a flag is on,
 * which the last test uses around its pushes.
 */
#include "vantel/lumo600/Source.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/lumo600/DataSinks.h"
#include "vantel/lumo600/DataSources.h"

using namespace zent::lumo600;

namespace {

// Allocations of this thread while counting is on. The sanitizers keep their own allocator,
// so the count is taken only without them.
thread_local bool countingAllocations = false;
thread_local int allocations = 0;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Without the operators below the counter would stay at 0 and the check would pass without proving
// anything, so this constant turns it off.
constexpr bool allocationsCounted = false;
#else
constexpr bool allocationsCounted = true;
#endif

} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size) {
  if (countingAllocations) ++allocations;
  // malloc(0) may return null, which would look like exhausted memory, while operator new must
  // return a valid pointer even for size 0.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form must be replaced as well, since all this memory comes from malloc and has to go
// back through free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

class NamedSink : public CountResultSink {
public:
  NamedSink(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  // Detaching here ends the link while the members still exist, so a source that lives longer
  // cannot call into a half-destroyed sink.
  ~NamedSink() override { detach(); }
  void processNewCountResult(CountResult*, uint32_t, uint32_t) override {
    // The name is logged before the hook runs, so a sink that detaches itself or throws still
    // shows up in the log.
    log.push_back(name);
    if (onCall) onCall(*this);
  }
  std::string name;
  std::vector<std::string>& log;
  std::function<void(NamedSink&)> onCall;
};

// If a sink throws, no string is returned, but the caller can still read from the log who was
// reached. It must be the log the sinks were built with.
std::string pushed(CountResultSource& source, std::vector<std::string>& log) {
  log.clear();
  CountResult record;
  source.pushCountResultToSinks(&record, 0, 0);
  std::string order;
  for (const auto& name : log) order += name;
  return order;
}

// One object with two sink sides, as the signal-file recorder has.
class TwoSided : public CountResultSink, public PictureSink {
public:
  ~TwoSided() override {
    // Both bases have a detach(), so each call names its base, and each ends only that side's
    // link.
    CountResultSink::detach();
    PictureSink::detach();
  }
  void processNewCountResult(CountResult*, uint32_t, uint32_t) override { ++counts; }
  void processNewPicture(Picture*, uint32_t, uint32_t) override { ++pictures; }
  int counts = 0;
  int pictures = 0;
};

} // namespace

TEST(SourceTest, AttachAndDetachFollowTheTransitionTable) {
  std::vector<std::string> log;
  CountResultSource x, y;
  NamedSink a("A", log), b("B", log), c("C", log);
  EXPECT_EQ(pushed(x, log), "");

  a.attachSource(&x);
  x.attachSink(&b);
  c.attachSource(&x);
  EXPECT_EQ(pushed(x, log), "ABC");
  EXPECT_EQ(b.getSource(), &x);

  // Attaching again to the same source keeps the place, from either side.
  a.attachSource(&x);
  x.attachSink(&a);
  EXPECT_EQ(x.getSinkCount(), 3u);
  EXPECT_EQ(pushed(x, log), "ABC");

  // Unlike attaching again, detaching first gives up the place: ABC becomes AC, then ACB.
  b.detach();
  b.attachSource(&x);
  EXPECT_EQ(pushed(x, log), "ACB");

  // Moving to another source, from the sink side and from the source side.
  a.attachSource(&y);
  y.attachSink(&c);
  // x held ACB; A left through its own attachSource and C through y's attachSink, and both ways
  // removed them from the old source.
  EXPECT_EQ(pushed(x, log), "B");
  EXPECT_EQ(pushed(y, log), "AC");
  EXPECT_EQ(c.getSource(), &y);

  a.attachSource(nullptr);
  EXPECT_EQ(a.getSource(), nullptr);
  a.attachSource(nullptr);
  EXPECT_EQ(pushed(y, log), "C");

  // Without updateSink the sink still names the source; with it, it does not.
  y.detachSink(&c, false);
  EXPECT_EQ(c.getSource(), &y);
  EXPECT_EQ(pushed(y, log), "");
  // At this point c names y while y no longer lists it, so detach() has to cope with a link that
  // is already cut on one side.
  c.detach();
  x.detachSink(&b, true);
  EXPECT_EQ(b.getSource(), nullptr);
  EXPECT_EQ(pushed(x, log), "");
  // Detaching a sink that is not in the list, and passing null to either call, changes nothing.
  x.detachSink(&b, true);
  x.detachSink(nullptr, true);
  x.attachSink(nullptr);
  EXPECT_EQ(x.getSinkCount(), 0u);
}

TEST(SourceTest, DestructionOfEitherSideCutsOnlyItsLinks) {
  std::vector<std::string> log;
  NamedSink a("A", log), b("B", log), c("C", log);
  {
    CountResultSource doomed;
    for (NamedSink* s : {&a, &b, &c}) s->attachSource(&doomed);
  }
  CountResultSource next;
  for (NamedSink* s : {&a, &b, &c}) {
    // The destroyed source must have cleared these pointers; otherwise the next attachSource would
    // try to leave a source that no longer exists.
    EXPECT_EQ(s->getSource(), nullptr);
    s->attachSource(&next);
  }
  {
    NamedSink gone("G", log);
    gone.attachSource(&next);
    EXPECT_EQ(pushed(next, log), "ABCG");
  }
  EXPECT_EQ(pushed(next, log), "ABC");
}

TEST(SourceTest, APushSurvivesSinksThatDetachOrThrow) {
  std::vector<std::string> log;
  CountResultSource source;
  NamedSink a("A", log), b("B", log), c("C", log), d("D", log);
  for (NamedSink* s : {&a, &b, &c, &d}) s->attachSource(&source);

  b.onCall = [](NamedSink& self) { self.detach(); };
  EXPECT_EQ(pushed(source, log), "ABCD");
  // B was still called in the push during which it detached, and C and D were not skipped; only
  // from the next push on is it missing.
  EXPECT_EQ(pushed(source, log), "ACD");

  // Detaching the sink after it is not skipped past.
  a.onCall = [&c](NamedSink&) { c.detach(); };
  // A runs first and detaches C before its turn, so C must not be called in this same push, while
  // D still is.
  EXPECT_EQ(pushed(source, log), "AD");
  a.onCall = nullptr;

  d.onCall = [](NamedSink&) { throw std::runtime_error("sink failed"); };
  a.onCall = [](NamedSink&) { throw std::runtime_error("sink failed"); };
  EXPECT_THROW(pushed(source, log), std::runtime_error);
  // The exception leaves the push at once, so D is never reached.
  EXPECT_EQ(log, std::vector<std::string>{"A"});
  a.onCall = nullptr;
  // With A quiet again the push gets as far as D, which shows that the earlier exception left the
  // list of sinks usable.
  EXPECT_THROW(pushed(source, log), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"A", "D"}));
}

TEST(SourceTest, SidesOfOneObjectAttachOnTheirOwnAndPushesAllocateNothing) {
  TwoSided recorder;
  CountResultSource counts;
  PictureSource pictures;
  pictures.attachSink(&recorder);
  Picture picture;
  CountResult count;
  pictures.pushPictureToSinks(&picture, 0, 0);
  counts.pushCountResultToSinks(&count, 0, 0);
  EXPECT_EQ(recorder.pictures, 1);
  // Only the picture side is attached so far, so the pushed count result reaches nobody.
  EXPECT_EQ(recorder.counts, 0);
  EXPECT_EQ(recorder.CountResultSink::getSource(), nullptr);
  recorder.CountResultSink::attachSource(&counts);

  // Counting starts after the sink is attached and stops before the next check, so only
  // allocations made by the 100 pushes are counted.
  countingAllocations = true;
  allocations = 0;
  for (int i = 0; i < 100; ++i) counts.pushCountResultToSinks(&count, 0, 0);
  countingAllocations = false;
  if (allocationsCounted) { EXPECT_EQ(allocations, 0); }
  EXPECT_EQ(recorder.counts, 100);
}
