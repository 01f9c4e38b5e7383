#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "vantel/drivers/MultiMailBox.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/utp/Utp20Message.h"

namespace zent::drivers {

class Connection;
class Driver;

// One addressed device behind a connection. Received messages go to its dispatch callback
// first, else into the mailbox of their level, from which a requesting thread takes its reply.
class VANTEL_API Sensor {
public:
  static constexpr int mailboxCapacity = 512;

  // Returns true when it has consumed the message, which it then owns.
  using DispatchCallback = bool (*)(Sensor& sensor, void* userData, int level, const Utp20Message* message);

  Sensor(Connection& connection, const std::string& address);
  Sensor(const Sensor&) = delete;
  Sensor& operator=(const Sensor&) = delete;
  // Messages still queued are deleted.
  virtual ~Sensor();

  // The number after the first "#", read as atoi does; 0 without a "#".
  static unsigned int extractUtpAddress(std::string address);

  Driver* getDriver() const;
  // The connection's key, without the UTP address.
  std::string getAddr() const;
  std::string getUrlPrefix() const;
  unsigned int getUtpAddress() const { return utpAddress.load(); }
  // The connection's URL, "#" and the UTP address.
  std::string getUrl() const;

  void setConnection(Connection& connection) { this->connection.store(&connection); }
  // Both take the access mutex, so the address never changes in the middle of an exchange.
  void setUtpAddress(unsigned int address);
  void setConnectionAddress(const std::string& address);

  // Both hand the message over to the driver.
  void sendMessage(int level, Utp20Message* message);
  void sendBroadcastMessage(int level, Utp20Message* message);
  // The oldest message of the level, waiting at most ms milliseconds; the caller owns it.
  Utp20Message* receiveMessage(int level, int ms);

  // A null callback removes it. Waits for a call of the callback that is in flight on another
  // thread, so that whoever clears it may then free the user data.
  void setDispatchCallback(void* userData, DispatchCallback callback);

  // Keeps the callback that serves the Sensor when it is made and puts it back when it goes, so
  // that a temporary sensor object over the Sensor (which clears the callback as it goes)
  // leaves whoever served the Sensor before in place. Make it before the temporary object.
  class VANTEL_API DispatchCallbackKeeper {
  public:
    explicit DispatchCallbackKeeper(Sensor& sensor);
    DispatchCallbackKeeper(const DispatchCallbackKeeper&) = delete;
    DispatchCallbackKeeper& operator=(const DispatchCallbackKeeper&) = delete;
    ~DispatchCallbackKeeper();

  private:
    Sensor& sensor;
    DispatchCallback callback = nullptr;
    void* userData = nullptr;
  };

  // Called on the transport's receive thread; takes ownership of the message.
  virtual void dispatchMessage(int level, const Utp20Message* message);

  synchronization::Mutex* getAccessMutex();
  synchronization::Mutex* getExclusionGroupMutex();

  // A sensor object holds the Sensor it works over from its construction to its destruction.
  // A Sensor that its driver releases while held (its address disabled, the driver shut down
  // or deleted) is detached instead of deleted: it keeps its addresses, sends nothing, receives
  // nothing new and goes with the last holder's letGo.
  void hold();
  void letGo();
  bool isDetached() const { return connection.load() == nullptr; }

private:
  friend class Connection;
  // Detaches a held Sensor and returns true; false, changing nothing, when none holds it.
  bool detach();

  std::atomic<Connection*> connection;
  std::atomic<unsigned int> utpAddress;
  MultiMailBox mailbox;
  DispatchCallback dispatchCallback = nullptr;
  void* dispatchUserData = nullptr;
  // Held while the callback runs and while it is replaced.
  synchronization::Mutex dispatchMutex;

  std::mutex holdMutex;
  int holders = 0;
  bool released = false;
  // What a detached Sensor still reports, kept from its connection as it detaches.
  std::string detachedAddr;
  std::string detachedUrlPrefix;
  std::string detachedUrl;
  synchronization::Mutex detachedAccessMutex;
};

} // namespace zent::drivers
