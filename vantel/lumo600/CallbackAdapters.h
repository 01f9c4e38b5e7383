#pragma once

// Typed sinks that hand every pushed record to a C function of the program, with the
// program's context and the two numbers of the push. The record is valid only during the
// call. A callback runs on the pushing thread (the driver's receive thread for a sensor's
// spontaneous messages) under the source's lock: it must not attach or detach sinks of that
// source, delete its own adapter, delete the sensor object or disable the sensor's address.

#include <cstdint>

#include "vantel/lumo600/DataSinks.h"
#include "vantel/runtime/Exception.h"
#include "vantel/runtime/Export.h"

namespace zent::lumo600 {

// One adapter per record kind: Base is the typed sink, Record the record it carries.
template <typename Base, typename Record>
class SinkCallbackAdapter : public Base {
public:
  using Callback = void (*)(void* context, Record* record, uint32_t pictureIndex, uint32_t pictureCount);

  // A null context is passed back as it is; a null callback throws.
  SinkCallbackAdapter(Callback callback, void* context) : callback(callback), context(context) {
    if (callback == nullptr) throw exceptions::Exception(0, "Callback must not be NULL");
  }
  // Detached before the callback goes, so that no push reaches a half-destroyed adapter.
  ~SinkCallbackAdapter() override { this->detach(); }

protected:
  void call(Record* record, uint32_t pictureIndex, uint32_t pictureCount) {
    if (Callback current = callback; current != nullptr) current(context, record, pictureIndex, pictureCount);
  }

  Callback callback;
  void* context;
};

class VANTEL_API PictureSinkCallbackAdapter : public SinkCallbackAdapter<PictureSink, Picture> {
public:
  using SinkCallbackAdapter::SinkCallbackAdapter;
  ~PictureSinkCallbackAdapter() override { detach(); }
  void processNewPicture(Picture* record, uint32_t pictureIndex, uint32_t pictureCount) override {
    call(record, pictureIndex, pictureCount);
  }
};

class VANTEL_API DoorStateSinkCallbackAdapter : public SinkCallbackAdapter<DoorStateSink, DoorState> {
public:
  using SinkCallbackAdapter::SinkCallbackAdapter;
  ~DoorStateSinkCallbackAdapter() override { detach(); }
  void processNewDoorState(DoorState* record, uint32_t pictureIndex, uint32_t pictureCount) override {
    call(record, pictureIndex, pictureCount);
  }
  // The stored callback, which a caller may read or replace (null makes pushes no-ops).
  Callback* getCallbackPointerAddress() { return &callback; }
};

class VANTEL_API CountResultSinkCallbackAdapter : public SinkCallbackAdapter<CountResultSink, CountResult> {
public:
  using SinkCallbackAdapter::SinkCallbackAdapter;
  ~CountResultSinkCallbackAdapter() override { detach(); }
  void processNewCountResult(CountResult* record, uint32_t pictureIndex, uint32_t pictureCount) override {
    call(record, pictureIndex, pictureCount);
  }
};

class VANTEL_API RegisterValuesSinkCallbackAdapter
    : public SinkCallbackAdapter<RegisterValuesSink, RegisterValues> {
public:
  using SinkCallbackAdapter::SinkCallbackAdapter;
  ~RegisterValuesSinkCallbackAdapter() override { detach(); }
  void processNewRegisterValues(RegisterValues* record, uint32_t pictureIndex, uint32_t pictureCount) override {
    call(record, pictureIndex, pictureCount);
  }
};

} // namespace zent::lumo600
