#pragma once

#include <cstdint>
#include <list>
#include <set>

#include "vantel/lumo600/DataSources.h"
#include "vantel/lumo600/Lumo600Base.h"
#include "vantel/lumo600/RepeatedMessageFilter.h"
#include "vantel/runtime/Export.h"
#include "vantel/utp/UtpCountingMessages.h"
#include "vantel/utp/UtpFunctionAreaStatusMessages.h"
#include "vantel/utp/UtpSensorStatusMessages.h"

namespace zent::lumo600 {

// The counting side of a sensor object: count results, categories and status flags read, set
// and reset on the sensor, counting started and stopped, and the sensor's spontaneous counts
// pushed as one CountResult per category to the attached sinks. Every method returns a
// SENSOR_RESULT; a list or set it fills is cleared first and holds nothing from a reply that
// failed its check.
class VANTEL_API CounterController : public virtual Lumo600Base, public CountResultSource {
public:
  using CounterType = utp::TypedEnum<utp::__counter_type, unsigned char>;
  using CategoryType = utp::TypedEnum<utp::__category_type, unsigned char>;
  using SensorStatus = utp::TypedEnum<utp::__sensor_status, unsigned char>;

  // The most entries or statuses one request can count; more give SENSOR_ERROR and send nothing.
  static constexpr size_t maxListEntries = 255;

  explicit CounterController(drivers::Sensor& sensor);
  ~CounterController() override;

  int getCountResults(uint16_t functionArea, CounterType counterType, bool resetFlag, uint8_t categoryId,
                      std::list<utp::_category_counts>& counts);
  // At most 255 entries.
  int setCountResults(uint16_t functionArea, CounterType counterType, bool countingFinished,
                      const std::list<utp::_category_counts>& counts);
  int resetCounts(uint16_t functionArea, CounterType counterType);
  int startCounting();
  int stopCounting();
  // accepted is true only when the sensor answers with acceptable equal to 1.
  int checkCategoryDefinitionAcceptance(const utp::_category& category, bool& accepted);
  int getCountCategories(uint16_t functionArea, std::list<utp::_category>& categories);
  int getKnownCategoryTypes(std::set<CategoryType>& types);
  int getSensorStatuses(std::set<SensorStatus>& statuses);
  // At most 255 statuses; each notification must name one of them.
  int resetSensorStatuses(const std::set<SensorStatus>& statuses,
                          std::list<utp::_sensorStatusNotification>& notifications);
  int getFunctionAreaStatuses(std::list<utp::_functionAreaStatus>& statuses);

  // To every sensor of every active registered driver (receiver 255, channel 2); false when
  // no driver was active. No reply is awaited.
  static bool broadcastStartCounting();
  static bool broadcastStopCounting();

  // 'C' 0x60 '*': one push per category that the payload holds, whatever count it announces;
  // a repeated datagram pushes nothing.
  static void handleSpontaneousCountMessage(Lumo600Base* base, const Utp20Message* message);

private:
  RepeatedMessageFilter countMessagesTaken;
  // The application-channel exchange with the UTP time-out, one part, retry-incomplete set.
  Utp20Message* exchange(Utp20Message* request);
};

} // namespace zent::lumo600
