#pragma once

// A door opening of a simulated sensor played as a script: a table of steps, each one message,
// sent one after the other from the host's thread. The standard input's ride command plays one
// opening; a sensor given a ride plays its openings by itself once installation mode is enabled
// at it while it is the gateway of its function area.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/sensorsim/SensorHost.h"
#include "tools/sensorsim/WholeSensor.h"

namespace zent::sensorsim {

// The picture the sensor is at when it sends a step.
using PictureClock = std::function<uint32_t()>;

// One step of a script: the message it sends.
using RideStep = std::function<std::unique_ptr<Utp20Message>()>;

// Sets the sensor's door leaves and gives the door message of the change.
std::unique_ptr<Utp20Message> moveDoor(WholeSensor& sensor, uint8_t left, uint8_t right, uint32_t picture);

// The steps of one door opening, in order: door open (100/100), singles counting events (one
// boarding each, every second one alighting too, the sensor's categories in turn), door closed
// (0/0), then each category's complete result with the sums of the events.
std::vector<RideStep> doorOpeningSteps(WholeSensor& sensor, int singles, const PictureClock& picture);

// Sends the steps from the host's thread, the first after firstDelayMs and then one every stepMs.
// When keepGoing says false before a step, the script ends there; done runs once the last step
// has been made.
void playSteps(SensorHost& host, std::vector<RideStep> steps, int firstDelayMs, int stepMs,
               std::function<bool()> keepGoing = {}, std::function<void()> done = {});

// What a sensor rides by itself: openings door openings (0: until installation mode is
// disabled) of singles counting events each, a step every stepMs, pauseMs before each opening.
struct RideSpec {
  int openings = 0;
  int singles = 0;
  int stepMs = 0;
  int pauseMs = 1000;
};

// "OPENINGS:SINGLES:STEP_MS[:PAUSE_MS]". Throws std::invalid_argument with the reason when the
// text is not one: OPENINGS 0 to 100000, SINGLES 0 to 1000, STEP_MS 1 to 60000, PAUSE_MS 0 to 600000.
RideSpec parseRideSpec(const std::string& text);

// Wraps the sensor's installation-mode enable and disable: an enable that reaches the sensor
// while its own UTP address is its gateway address, and no ride runs, starts the ride; a
// disable ends it at the step it is at. A later enable starts it again from its first opening.
void rideOnInstallationMode(SensorHost& host, WholeSensor& sensor, const RideSpec& spec, PictureClock picture);

} // namespace zent::sensorsim
