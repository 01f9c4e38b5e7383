// The records that sensor objects publish, the callback adapters that hand them to C
// functions, and the sensor object's picture source.

#include "vantel/capi/LiveDataHandles.h"

using namespace zent;
using capi::call;
using capi::handleOf;
using capi::run;
using capi::valueResult;
using lumo600::CountResult;
using lumo600::DoorState;
using lumo600::Lumo600;
using lumo600::Picture;
using lumo600::PictureBoundData;
using lumo600::RegisterValues;

// These getters differ only in the member function named as template argument; the record type
// follows from it and from the handle.
uint16_t lumo600_DoorState_getDoor(const zent_DoorState* r) { return valueResult<&DoorState::getDoor>(r); }
uint16_t lumo600_DoorState_getFunctionArea(const zent_DoorState* r) { return valueResult<&DoorState::getFunctionArea>(r); }
uint8_t lumo600_DoorState_getLeft(const zent_DoorState* r) { return valueResult<&DoorState::getLeft>(r); }
uint8_t lumo600_DoorState_getRight(const zent_DoorState* r) { return valueResult<&DoorState::getRight>(r); }
uint16_t lumo600_CountResult_getCategory(const zent_CountResult* r) { return valueResult<&CountResult::getCategory>(r); }
uint16_t lumo600_CountResult_getBoarding(const zent_CountResult* r) { return valueResult<&CountResult::getBoarding>(r); }
uint16_t lumo600_CountResult_getAlighting(const zent_CountResult* r) { return valueResult<&CountResult::getAlighting>(r); }
bool lumo600_CountResult_isSingleEvent(const zent_CountResult* r) { return valueResult<&CountResult::isSingleEvent>(r); }
uint16_t lumo600_RegisterValues_getNumRegisters(const zent_RegisterValues* r) { return valueResult<&RegisterValues::getNumRegisters>(r); }

namespace {
// Only the pairs that the record holds are read.
template <auto Get>
uint16_t registerAt(const zent_RegisterValues* record, uint16_t index) {
  // With 4 registers, the indexes 0 to 3 are read and 4 gives 0. Since a stored register may hold
  // 0 as well, callers should take the bound from getNumRegisters rather than stop at the first 0.
  // The typed zero keeps both branches at uint16_t.
  return call<uint16_t>(0, [index](const RegisterValues& r) { return index < r.getNumRegisters() ? (r.*Get)(index) : uint16_t{0}; }, record);
}

// The picture-bound part of a door-state, count-result or register-values record, which
// begins the record.
const PictureBoundData* boundData(const void* record) { return static_cast<const PictureBoundData*>(record); }
} // namespace

// Number and value at the same index belong together, so a caller reads a pair by passing the same
// i to both functions.
uint16_t lumo600_RegisterValues_getRegisterNumber(const zent_RegisterValues* r, uint16_t i) { return registerAt<&RegisterValues::getRegisterNumber>(r, i); }
uint16_t lumo600_RegisterValues_getRegisterValue(const zent_RegisterValues* r, uint16_t i) { return registerAt<&RegisterValues::getRegisterValue>(r, i); }
uint32_t lumo600_Picture_getPictureNumber(const zent_Picture* r) { return valueResult<&Picture::getPictureNumber>(r); }
uint64_t lumo600_Picture_getTimestamp(const zent_Picture* r) { return valueResult<&Picture::getTimestamp>(r); }

// A record may come without pixels, which gives null just as a null record does. Otherwise the
// result points at the first pixel of the stored array, whose rows follow each other without gaps.
// Nothing is copied, so the pointer must not be used once the pixel data are gone.
const uint16_t* lumo600_Picture_getPicture(const zent_Picture* record) {
  return call<const uint16_t*>(nullptr, [](const Picture& p) -> const uint16_t* { return p.getPicture() ? &p.getPicture()->pixels[0][0] : nullptr; }, record);
}

// One function serves three record types, hence the void pointer. That is no handle type, so the
// null test is made here by hand. The compiler can't check the argument: it must be one of the
// three records named in the assertion below. Pictures have getters of their own.
uint32_t lumo600_PictureBoundData_getPictureNumber(const void* record) { return record ? boundData(record)->getPictureNumber() : 0; }
uint64_t lumo600_PictureBoundData_getTimestamp(const void* record) { return record ? boundData(record)->getTimestamp() : 0; }

// boundData casts from void*, which applies no address adjustment, so it is right only if the base
// sits at the very start of the record. A virtual function in a record could put a table pointer
// there first. Whoever adds a base to these records must keep PictureBoundData in front.
static_assert(std::is_base_of_v<PictureBoundData, DoorState> && std::is_base_of_v<PictureBoundData, CountResult> &&
                  std::is_base_of_v<PictureBoundData, RegisterValues> && !std::is_polymorphic_v<DoorState> &&
                  !std::is_polymorphic_v<CountResult> && !std::is_polymorphic_v<RegisterValues>,
              "the picture-bound data begin the three records");

// The adapters. The library's adapter calls a trampoline with the C adapter as its context, so
// that the C callback receives its own context and the record as a handle; the adapter still
// begins the object, so the handle is also the sink's address.

namespace {
// Adapter is the library class for one record kind, and Record and CCallback are the matching
// record and C function types.
template <class Adapter, class Record, class CCallback>
class CSinkAdapter final : public Adapter {
public:
  // A null callback is passed on as a null function, so the library's adapter sees it as missing
  // instead of getting a trampoline that would call null. The base is built before the two fields
  // are set, so no record may be delivered until construction is over; attaching is a separate,
  // later call.
  CSinkAdapter(CCallback callback, void* context)
      : Adapter(callback != nullptr ? &forward : nullptr, this), cCallback(callback), cContext(context) {}
  // Leaves the source before the C callback's fields go.
  ~CSinkAdapter() override { this->detach(); }

private:
  // Self is the pointer given to the base in the constructor, so the cast leads back to the same
  // object. The C function receives the library's own record, not a copy.
  static void forward(void* self, Record* record, uint32_t index, uint32_t count) {
    const auto* adapter = static_cast<const CSinkAdapter*>(self);
    adapter->cCallback(adapter->cContext, handleOf(record), index, count);
  }

  // Both fields are fixed at construction, so forward can read them without a lock.
  const CCallback cCallback;
  void* const cContext;
};

// The handle type is found from the handleOf overload for Adapter; the null pointer is only used
// for its type and never evaluated.
template <class Adapter, class Record, class CCallback>
auto newAdapter(CCallback callback, void* context) {
  using Handle = std::remove_pointer_t<decltype(handleOf(static_cast<Adapter*>(nullptr)))>;
  // The cast to Adapter* makes the handle the address of the library's adapter. Deleting through
  // that type still reaches the destructor above, because it is virtual.
  return capi::guarded<Handle*>(nullptr, [&] { return handleOf(static_cast<Adapter*>(new CSinkAdapter<Adapter, Record, CCallback>(callback, context))); });
}

// The sensor object's source of the adapter's kind, null for a null sensor.
template <class Source, class H>
void attach(H* adapter, zent_Lumo600* sensor) {
  // The sensor is captured rather than passed to run, which would return at once for null and
  // never reach attachSource. The cast is made on the real sensor type, since the sensor has
  // several source bases and each may lie at a different address.
  run([sensor](auto& a) { a.attachSource(sensor != nullptr ? static_cast<Source*>(capi::objectOf(sensor)) : nullptr); }, adapter);
}

template <class H>
void detach(H* adapter) {
  // A null adapter is ignored. The destructor makes the same call, so deleting an adapter does not
  // require a detach first.
  run([](auto& a) { a.detach(); }, adapter);
}
} // namespace

// The first two types are given and the callback type is deduced, so a C function for another
// record kind fails to compile in forward.
zent_DoorStateSinkCallbackAdapter* lumo600_DoorStateSinkCallbackAdapter_new(zent_DoorStateCallback callback, void* context) {
  return newAdapter<lumo600::DoorStateSinkCallbackAdapter, DoorState>(callback, context);
}
void lumo600_DoorStateSinkCallbackAdapter_delete(zent_DoorStateSinkCallbackAdapter* a) { capi::destroy(a); }
// The source type must be the one for the adapter's record kind; a null sensor is passed on as a
// null source.
void lumo600_DoorStateSinkCallbackAdapter_attachSource(zent_DoorStateSinkCallbackAdapter* a, zent_Lumo600* s) { attach<lumo600::DoorStateSource>(a, s); }
void lumo600_DoorStateSinkCallbackAdapter_detach(zent_DoorStateSinkCallbackAdapter* a) { detach(a); }

zent_CountResultSinkCallbackAdapter* lumo600_CountResultSinkCallbackAdapter_new(zent_CountResultCallback callback, void* context) {
  return newAdapter<lumo600::CountResultSinkCallbackAdapter, CountResult>(callback, context);
}
void lumo600_CountResultSinkCallbackAdapter_delete(zent_CountResultSinkCallbackAdapter* a) { capi::destroy(a); }
void lumo600_CountResultSinkCallbackAdapter_attachSource(zent_CountResultSinkCallbackAdapter* a, zent_Lumo600* s) { attach<lumo600::CountResultSource>(a, s); }
void lumo600_CountResultSinkCallbackAdapter_detach(zent_CountResultSinkCallbackAdapter* a) { detach(a); }

zent_RegisterValuesSinkCallbackAdapter* lumo600_RegisterValuesSinkCallbackAdapter_new(zent_RegisterValuesCallback callback, void* context) {
  return newAdapter<lumo600::RegisterValuesSinkCallbackAdapter, RegisterValues>(callback, context);
}
void lumo600_RegisterValuesSinkCallbackAdapter_delete(zent_RegisterValuesSinkCallbackAdapter* a) { capi::destroy(a); }
void lumo600_RegisterValuesSinkCallbackAdapter_attachSource(zent_RegisterValuesSinkCallbackAdapter* a, zent_Lumo600* s) { attach<lumo600::RegisterValuesSource>(a, s); }
void lumo600_RegisterValuesSinkCallbackAdapter_detach(zent_RegisterValuesSinkCallbackAdapter* a) { detach(a); }

zent_PictureSinkCallbackAdapter* lumo600_PictureSinkCallbackAdapter_new(zent_PictureCallback callback, void* context) {
  return newAdapter<lumo600::PictureSinkCallbackAdapter, Picture>(callback, context);
}
void lumo600_PictureSinkCallbackAdapter_delete(zent_PictureSinkCallbackAdapter* a) { capi::destroy(a); }
void lumo600_PictureSinkCallbackAdapter_attachSource(zent_PictureSinkCallbackAdapter* a, zent_Lumo600* s) { attach<lumo600::PictureSource>(a, s); }
void lumo600_PictureSinkCallbackAdapter_detach(zent_PictureSinkCallbackAdapter* a) { detach(a); }

// The cast names the picture source, because the sensor is also the source of door states, count
// results and register values. The source gets the sink's address, so the sink must stay alive
// while attached.
void lumo600_PictureSource_attachSink(zent_Lumo600* sensor, zent_PictureSink* sink) {
  run([](Lumo600& s, lumo600::PictureSink& k) { static_cast<lumo600::PictureSource&>(s).attachSink(&k); }, sensor, sink);
}

// The sink is identified by its address, so this takes the same handle that was given to
// attachSink. If either handle is null, nothing happens.
void lumo600_PictureSource_detachSink(zent_Lumo600* sensor, zent_PictureSink* sink) {
  run([](Lumo600& s, lumo600::PictureSink& k) { static_cast<lumo600::PictureSource&>(s).detachSink(&k, true); }, sensor, sink);
}
