/*
 * Plays simulated door openings: each opening becomes a table of steps, and the host's thread
 * makes one message per step. parseRideSpec reads the ride from text, and rideOnInstallationMode
 * hangs a Rider onto the sensor's installation-mode handlers. The Rider then chains openings, each
 * scheduled from the done callback of the one before. The steps run long after the calls that made
 * them and hold the host and the sensor by reference or pointer, so both must outlive whatever is
 * still queued.
 */
#include "tools/sensorsim/RideScript.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace zent::sensorsim {

namespace {

constexpr int spontaneousLevel = 2;

// Compares the two addresses in the RAM configuration at the moment of the call; a configuration
// without a communication group makes no gateway.
bool isGateway(const WholeSensor& sensor) {
  std::lock_guard<std::mutex> guard(sensor.configuration->mutex);
  const configuration::CommunicationGroup* communication = sensor.configuration->ram.getCommunicationGroup();
  return communication != nullptr && communication->getOwnUtpAddr() == communication->getGatewayUtpAddr();
}

// The empty text needs its own check, because strtol would read it as 0 with nothing left over.
// Trailing characters, as in "12x", leave end short of the terminator and are refused. A number
// too big for long comes back clamped to its limit and so fails the range check.
int boundedNumber(const std::string& text, int low, int high, const std::string& what, const std::string& spec) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high)
    throw std::invalid_argument(what + " is " + std::to_string(low) + " to " + std::to_string(high) + " in " + spec);
  return static_cast<int>(value);
}

// The ride of one sensor: its openings one after the other while installation mode is on.
// Each start of the ride is a run of its own, so that steps of an earlier run stop at once.
class Rider : public std::enable_shared_from_this<Rider> {
public:
  Rider(SensorHost& host, WholeSensor& sensor, const RideSpec& spec, PictureClock picture)
      : host(host), sensor(sensor), spec(spec), picture(std::move(picture)) {}

  // An enable while the ride is on changes nothing. The lock is released before open, which takes
  // the counter's and the host's mutexes.
  void enabled() {
    if (!isGateway(sensor)) return;
    unsigned current = 0;
    {
      std::lock_guard<std::mutex> guard(mutex);
      if (on) return;
      on = true;
      current = ++run;
    }
    open(1, current);
  }
  void disabled() {
    std::lock_guard<std::mutex> guard(mutex);
    on = false;
  }

private:
  // Asked before a step is made. After a disable and a new enable, on is true again, but steps
  // queued by run 1 see run 2 and stop.
  bool running(unsigned which) {
    std::lock_guard<std::mutex> guard(mutex);
    return on && run == which;
  }
  void open(int number, unsigned which) {
    // The callbacks hold the Rider by shared pointer, so it lives as long as a queued step may
    // still ask it.
    auto self = shared_from_this();
    playSteps(
        host, doorOpeningSteps(sensor, spec.singles, picture), spec.pauseMs, spec.stepMs,
        [self, which] { return self->running(which); },
        [self, number, which] {
          // Runs on the host's thread while the last step is being made. The next opening is built
          // only now, so it uses the categories the sensor has at this time. With 3 openings,
          // numbers 1 and 2 open another and number 3 does not; 0 openings go on until running
          // says no.
          if (self->spec.openings == 0 || number < self->spec.openings) self->open(number + 1, which);
        });
  }

  SensorHost& host;
  WholeSensor& sensor;
  const RideSpec spec;
  const PictureClock picture;
  std::mutex mutex;
  bool on = false;
  unsigned run = 0;
};

} // namespace

// Reads the old leaves and stores the new ones under one lock, so the old values in the message
// are exactly those this call replaced. Closing after an opening to 100/100 reports 100/100 as old
// and 0/0 as new.
std::unique_ptr<Utp20Message> moveDoor(WholeSensor& sensor, uint8_t left, uint8_t right, uint32_t picture) {
  std::pair<uint8_t, uint8_t> before{255, 255};
  {
    std::lock_guard<std::mutex> guard(sensor.doors->mutex);
    auto& door = sensor.doors->doors[{sensor.functionArea, sensor.door}];
    before = door;
    door = {left, right};
  }
  const utp::_door_status_with_old door{sensor.functionArea, sensor.door, before.first, before.second, left, right};
  return makeDoorStatusMessage(*sensor.sensor, picture, {door});
}

// The counts and sums are fixed here, but the messages are made when the steps run. For 3 singles
// and categories 1 and 2, the events are 1 (1 in, 0 out), 2 (1 in, 1 out) and 1 (1 in, 0 out). The
// results are then 2/0 for category 1 and 1/1 for category 2, which makes 7 steps with the two
// door messages.
std::vector<RideStep> doorOpeningSteps(WholeSensor& sensor, int singles, const PictureClock& picture) {
  std::vector<uint8_t> categories;
  {
    std::lock_guard<std::mutex> guard(sensor.counter->mutex);
    for (const auto& category : sensor.counter->categories) categories.push_back(category.categoryId);
  }
  // Without a category there would be nothing to take turns with, and the modulo below would
  // divide by zero.
  if (categories.empty()) categories.push_back(1);
  std::vector<utp::_category_counts> totals;
  for (uint8_t id : categories) totals.push_back({id, 0, 0});

  WholeSensor* s = &sensor;
  // The clock is called inside the returned step, so the message carries the picture of its
  // sending and not of the planning.
  const auto count = [s, picture](uint8_t counterType, utp::_category_counts counts) -> RideStep {
    return [s, picture, counterType, counts] {
      return makeCountMessage(*s->sensor, picture(), counterType, {counts}, s->functionArea);
    };
  };
  std::vector<RideStep> steps;
  steps.push_back([s, picture] { return moveDoor(*s, 100, 100, picture()); });
  for (int i = 0; i < singles; ++i) {
    const size_t c = static_cast<size_t>(i) % categories.size();
    const uint16_t alighting = i % 2 == 1 ? 1 : 0;
    steps.push_back(count('S', {categories[c], 1, alighting}));
    totals[c].boarding = static_cast<uint16_t>(totals[c].boarding + 1);
    totals[c].alighting = static_cast<uint16_t>(totals[c].alighting + alighting);
  }
  steps.push_back([s, picture] { return moveDoor(*s, 0, 0, picture()); });
  for (const auto& total : totals) steps.push_back(count('B', total));
  return steps;
}

void playSteps(SensorHost& host, std::vector<RideStep> steps, int firstDelayMs, int stepMs,
               std::function<bool()> keepGoing, std::function<void()> done) {
  struct Script {
    std::vector<RideStep> steps;
    std::function<bool()> keepGoing;
    std::function<void()> done;
    bool ended = false;
  };
  // Shared because the maker is stored in a std::function and called once per step; all calls must
  // see the same ended flag.
  auto script = std::make_shared<Script>(Script{std::move(steps), std::move(keepGoing), std::move(done)});
  const int count = static_cast<int>(script->steps.size());
  host.scheduleSpontaneous(
      [script, count](int i) -> std::unique_ptr<Utp20Message> {
        // Once ended, the remaining scheduled calls return no message and no longer ask keepGoing.
        if (script->ended || (script->keepGoing && !script->keepGoing())) {
          script->ended = true;
          return nullptr;
        }
        std::unique_ptr<Utp20Message> message = script->steps[static_cast<size_t>(i)]();
        // Called before the last message is returned, so before it is sent. An empty step list
        // schedules nothing, and done is then not called.
        if (i + 1 == count && script->done) script->done();
        return message;
      },
      spontaneousLevel, firstDelayMs, stepMs, count);
}

RideSpec parseRideSpec(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The last part has no colon after it, so it is pushed before the loop breaks. A trailing colon
  // gives an empty last part, which boundedNumber refuses.
  for (size_t at = text.find(':'); ; at = text.find(':', start)) {
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (parts.size() != 3 && parts.size() != 4)
    throw std::invalid_argument("a ride is OPENINGS:SINGLES:STEP_MS[:PAUSE_MS]: " + text);
  RideSpec spec;
  spec.openings = boundedNumber(parts[0], 0, 100000, "OPENINGS", text);
  spec.singles = boundedNumber(parts[1], 0, 1000, "SINGLES", text);
  spec.stepMs = boundedNumber(parts[2], 1, 60000, "STEP_MS", text);
  // "2:5:100" gives 2 openings of 5 singles at 100 ms and keeps the default pause of 1000 ms.
  if (parts.size() == 4) spec.pauseMs = boundedNumber(parts[3], 0, 600000, "PAUSE_MS", text);
  return spec;
}

void rideOnInstallationMode(SensorHost& host, WholeSensor& sensor, const RideSpec& spec, PictureClock picture) {
  auto rider = std::make_shared<Rider>(host, sensor, spec, std::move(picture));
  // An enable counts once the sensor took it (it answered); a disable ends the ride always.
  const auto wrap = [&sensor, rider](uint8_t command, void (Rider::*then)(), bool onlyAnswered) {
    // Takes the handler that is in the table now, so the sensor's own handlers must be entered
    // before this call; one set later would replace the wrapper and cut off the ride.
    const SimulatedSensor::Handler inner = sensor.sensor->getHandler('Y', 0x20, command);
    sensor.sensor->setHandler(
        'Y', 0x20, command, [inner, rider, then, onlyAnswered](SimulatedSensor& s, const Utp20Message& request, int level) {
          // The sensor handles the request first, so the ride sees the state it left. Without an
          // inner handler there are no replies, and an enable starts nothing.
          std::vector<Reply> replies = inner ? inner(s, request, level) : std::vector<Reply>{};
          if (!onlyAnswered || !replies.empty()) ((*rider).*then)();
          return replies;
        });
  };
  wrap('e', &Rider::enabled, true);
  wrap('d', &Rider::disabled, false);
}

} // namespace zent::sensorsim
