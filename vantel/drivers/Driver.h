#pragma once

#include <atomic>
#include <list>
#include <map>
#include <set>
#include <string>

#include <boost/regex.hpp>

#include "vantel/drivers/ListenerSlot.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::lumo600 {
class Lumo600;
class SensorGroup;
} // namespace zent::lumo600

namespace zent::drivers {

class Connection;
class Sensor;

// Base of every transport driver: identity, named text options, the enabled sensor addresses
// with their connections and sensors, and the delivery of received messages to them.
class VANTEL_API Driver {
public:
  class VANTEL_API OptionValidator {
  public:
    OptionValidator() = default;
    OptionValidator(const OptionValidator&) = delete;
    OptionValidator& operator=(const OptionValidator&) = delete;
    virtual bool validate(const std::string& value) const = 0;
    virtual ~OptionValidator();
  };

  // Exactly one of the choices, case-sensitive.
  class VANTEL_API ChoiceValidator : public OptionValidator {
  public:
    explicit ChoiceValidator(const std::list<std::string>& choices);
    bool validate(const std::string& value) const override;

  private:
    std::list<std::string> choices;
  };

  class VANTEL_API OnOffOptionValidator : public ChoiceValidator {
  public:
    OnOffOptionValidator();
    static std::list<std::string> makeChoiceList();
  };

  // The whole value matches the pattern (Perl syntax).
  class VANTEL_API RegExValidator : public OptionValidator {
  public:
    explicit RegExValidator(const std::string& pattern);
    bool validate(const std::string& value) const override;

  private:
    std::string pattern;
    boost::regex expression;
  };

  // Decimal digits only, with minimum <= value <= maximum.
  class VANTEL_API IntegerValidator : public RegExValidator {
  public:
    IntegerValidator(int minimum, int maximum);
    bool validate(const std::string& value) const override;

  private:
    int minimum;
    int maximum;
  };

  // A decimal number, optionally signed and with an exponent, with minimum <= value <= maximum.
  class VANTEL_API DoubleValidator : public RegExValidator {
  public:
    DoubleValidator(double minimum, double maximum);
    bool validate(const std::string& value) const override;

  private:
    double minimum;
    double maximum;
  };

  // A dotted IPv4 address, "#" and a digit 1 to 8.
  class VANTEL_API IpAddressValidator : public RegExValidator {
  public:
    IpAddressValidator();
  };

  class VANTEL_API IpNetworkValidator : public RegExValidator {
  public:
    IpNetworkValidator();
  };

  static const char* const ipAddressPattern;

  using FoundCallback = void (*)(void* context, const Driver& driver, const std::string& address);
  using DebugListener = void (*)(void* userData, int level, const std::string& address, const Utp20Message* message);

  Driver(const std::string& name, const std::string& urlPrefix, const std::string& version,
         const std::string& addressPattern);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  // Does not stop the transport or delete the validators; frees the connections and sensors
  // still held as disableAllAddresses does, but for one that a delivery is still in.
  virtual ~Driver();

  // A new connection over this driver and that key.
  virtual Connection* createConnection(const std::string& connectionKey);
  // Drivers with the same name share one exclusion-group mutex.
  virtual std::string getExclusionGroupName() const;
  // The sensor addresses that answered, each also reported to a non-null callback.
  virtual std::list<std::string> performAddressScan(void* context, FoundCallback callback) const;
  virtual void startupDriver();
  // Enabled addresses stay enabled, so that a restart serves them again.
  virtual void shutdownDriver();
  // Both take ownership of the message and delete it once it is framed.
  virtual void sendMessage(int level, const std::string& connectionKey, const Utp20Message* message) const;
  virtual void sendBroadcastMessage(int level, const Utp20Message* message) const;
  virtual bool supportsParallelAccess() const;

  std::string getName() const { return name; }
  std::string getUrlPrefix() const { return urlPrefix; }
  std::string getVersion() const { return version; }

  bool isActive() const;
  void setActive();
  void setInactive();

  synchronization::Mutex* getAccessMutex() { return &accessMutex; }
  synchronization::Mutex* getExclusionGroupMutex();

  // It sees every received message before delivery and must neither keep nor delete it.
  // Both wait for a call of the old listener that is still running on another thread.
  void setDebugListener(DebugListener listener, void* userData);
  void clearDebugListener();

  void registerOption(const std::string& name, const std::string& defaultValue, OptionValidator* validator);
  void setOption(const std::string& name, const std::string& value);
  void setOptionDefault(const std::string& name);
  void unsetOption(const std::string& name);
  std::string getOption(const std::string& name, const std::string& fallback) const;
  std::string getOption(const std::string& name, bool useDefault) const;
  bool isOptionSet(const std::string& name) const;
  bool supportsOption(const std::string& name) const;
  bool isOptionValid(const std::string& name, const std::string& value) const;
  void checkOptionName(std::string name) const;
  void checkOption(const std::string& name, const std::string& value) const;
  std::set<std::string> getOptionNames(bool onlySet) const;

  bool isAddressValid(const std::string& address) const;
  void ensureValidAddress(const std::string& address) const;
  bool isAddressEnabled(const std::string& address) const;
  // With a null sensor the connection makes one; either way the connection owns it.
  void enableAddress(const std::string& address, Sensor* sensor);
  void enableAddresses(const std::list<std::string>& addresses);
  // keepSensor hands the sensor to the caller; keepConnection leaves a connection that served
  // its last address alive for the caller, who still refers to it. Returns once no delivery to
  // the sensor runs; from a delivery to the same connection it fails at once.
  void disableAddress(const std::string& address, bool keepSensor, bool keepConnection);
  void disableAddresses(const std::list<std::string>& addresses);
  void disableAllAddresses();
  std::list<std::string> getActiveAddresses() const;

  Connection* getInternalConnection(const std::string& address) const;
  Connection* getConnection(const std::string& address) const;
  Sensor* getSensor(const std::string& address) const;

  // Called by the transport's receive path with the full sender address; takes ownership.
  void dispatchMessage(int level, const std::string& address, const Utp20Message* message);

  // Groups sensor objects by the gateway each reports, reading their configuration live.
  // The caller owns the groups; the groups refer to the caller's sensor objects.
  static std::list<lumo600::SensorGroup*> groupSensors(std::list<lumo600::Lumo600*> sensors);

protected:
  // Calls the debug listener when one is set; for transports that keep some received messages
  // to themselves instead of dispatching them.
  void notifyDebugListener(int level, const std::string& address, const Utp20Message* message) const;

private:
  std::map<std::string, OptionValidator*> validators;
  std::map<std::string, std::string> defaults;
  std::map<std::string, std::string> values;
  std::string name;
  std::string urlPrefix;
  std::string version;
  boost::regex addressPattern;
  bool active = false;
  std::map<std::string, Connection*> connections;
  std::map<std::string, Connection*> enabledAddresses;
  synchronization::Mutex accessMutex;
  mutable synchronization::Mutex stateMutex;
  ListenerSlot<DebugListener> debugListener;
};

// Orders groups by the connection address of their master sensors.
VANTEL_API bool groupSortFunction(lumo600::SensorGroup* a, lumo600::SensorGroup* b);

} // namespace zent::drivers
