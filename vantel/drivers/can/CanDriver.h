#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "vantel/drivers/Driver.h"
#include "vantel/drivers/ListenerSlot.h"
#include "vantel/drivers/ScanAnswers.h"
#include "vantel/drivers/can/CanDriverImplementation.h"
#include "vantel/drivers/can/CanFrame.h"
#include "vantel/drivers/can/Recombiner.h"

namespace zent::drivers::can {

// UTP over a CAN bus with 29-bit identifiers. Messages travel cut into frames; the frames of
// each sensor are reassembled by a recombiner of its device address. The bus is reached through
// an implementation made at start-up by a factory chosen by name.
class CanDriver : public Driver, private Recombiner::Owner {
public:
  using CanFrame = can::CanFrame;
  using CanErrorCondition = can::CanErrorCondition;
  using Recombiner = can::Recombiner;
  using UtpCanTavoRecombinerStatus = can::UtpCanTavoRecombinerStatus;
  using ImplementationFactory = CanDriverImplementation* (*)(CanDriver& driver);

  using RawCanDebugListener = void (*)(void* userData, const CanFrame& frame);
  using RawCanErrorListener = void (*)(void* userData, const CanErrorCondition& condition);
  using CanTavoDebugListener = void (*)(void* userData, const CanFrame& frame, int msgType, int recClass, int devAddr);
  using UtpCanTavoDebugListener = void (*)(void* userData, const CanFrame& frame, UtpCanTavoRecombinerStatus status);

  static const char* const BusSpeedOptionName;
  static const char* const ImplementationOptionName;
  static const char* const CanTavoServicePcOptionName;
  static const char* const CanInterfaceOptionName;

  CanDriver();
  ~CanDriver() override;

  static void registerCanDriverImplementation(const std::string& name, ImplementationFactory factory);

  void startupDriver() override;
  void shutdownDriver() override;
  void sendMessage(int level, const std::string& address, const Utp20Message* message) const override;
  void sendBroadcastMessage(int level, const Utp20Message* message) const override;
  std::list<std::string> performAddressScan(void* context, FoundCallback callback) const override;
  bool supportsParallelAccess() const override { return false; }

  // New frames in sending order; the caller frees them.
  std::list<CanFrame*> splitUtpMessage(int level, const std::string& address, const Utp20Message* message,
                                       bool broadcast) const;

  // Called on the implementation's forwarding thread.
  void canReceptionCallback(const CanFrame& frame);
  void utpReceptionCallback(int level, int deviceAddress, Utp20Message* message) override;
  void canErrorConditionCallback(const CanErrorCondition& condition);

  bool isServicePcMode() const { return servicePcMode.load(); }
  // How long a stop waits for the implementation's threads.
  void setStopTimeout(int ms) { stopTimeoutMs = ms; }

  void setRawCanDebugListener(RawCanDebugListener listener, void* userData);
  void clearRawCanDebugListener();
  void setRawCanErrorListener(RawCanErrorListener listener, void* userData);
  void clearRawCanErrorListener();
  void setCanTavoDebugListener(CanTavoDebugListener listener, void* userData);
  void clearCanTavoDebugListener();
  void setUtpCanTavoDebugListener(UtpCanTavoDebugListener listener, void* userData);
  void clearUtpCanTavoDebugListener();

private:
  void send(int level, const std::string& address, const Utp20Message* message, bool broadcast) const;
  void recombinerStatus(const CanFrame& frame, UtpCanTavoRecombinerStatus status) override;

  // Filled on the forwarding thread.
  // Frees an implementation that was shut down, or lets go of it while its threads still run.
  void retire(std::unique_ptr<CanDriverImplementation> old);

  mutable ScanAnswers scanAnswers{*this};
  // Guards implementation and sending: a send runs on the implementation that was running when
  // it began, and a restart frees that one only after the send.
  mutable synchronization::Mutex implementationMutex;
  std::unique_ptr<CanDriverImplementation> implementation;
  bool sending = false;
  int stopTimeoutMs = 5000;
  // A forwarding thread that was let go may still be in a callback when the next one starts.
  synchronization::Mutex receptionMutex;
  std::atomic<bool> servicePcMode{false};
  std::map<int, std::unique_ptr<Recombiner>> recombiners;
  ListenerSlot<RawCanDebugListener> rawCanDebugListener;
  ListenerSlot<RawCanErrorListener> rawCanErrorListener;
  ListenerSlot<CanTavoDebugListener> canTavoDebugListener;
  ListenerSlot<UtpCanTavoDebugListener> utpCanTavoDebugListener;
};

} // namespace zent::drivers::can
