// The picture statistics aggregators. Each is a picture sink that begins its object, so its
// handle is also the sink that the sensor object's picture source takes.

#include "vantel/capi/LiveDataHandles.h"

using namespace zent;
using capi::handleOf;
using capi::run;
using metrology::Aggregator;
using metrology::AggregatorV2;

namespace {
// Hands out per-pixel statistics of the pictures an aggregator has received. The pictures do not
// pass through these functions: the handle is attached to a sensor's picture source as a sink, and
// the getters here read what has gathered since. The first family writes into flat arrays of the
// caller, the second into fixed records of 40 by 25 values, which are viewed as the library's
// matrix type and filled without a copy.
template <class T>
using Matrix = typename AggregatorV2::Lumo600ValueMatrix<T>::Pic;

// 40 * 25 values take 8000 bytes as double, 4000 as uint32_t and 2000 as 16-bit values. This
// compares sizes only; a changed order of rows and columns would pass unnoticed.
static_assert(sizeof(Matrix<double>) == sizeof(metrology_DoubleMatrix) && sizeof(Matrix<uint32_t>) == sizeof(metrology_Uint32Matrix) &&
              sizeof(Matrix<int16_t>) == sizeof(metrology_Int16Matrix) && sizeof(lumo600::Pic) == sizeof(lumo600_Pic));

// The library's record of the same layout as the header's.
template <class T, class C>
T& as(C* record) {
  // Repeats the size check for each pair of types used, so a new getter with a mismatched record
  // fails to compile. The returned reference is the caller's own memory.
  static_assert(sizeof(T) == sizeof(C) && std::is_standard_layout_v<T>);
  return *reinterpret_cast<T*>(record);
}

// Neither type can be deduced, so both are named at the call, the handle type first.
template <class Handle, class Object>
Handle* make() {
  return capi::guarded<Handle*>(nullptr, [] { return handleOf(new Object()); });
}
} // namespace

zent_Aggregator* metrology_Aggregator_new(void) { return make<zent_Aggregator, Aggregator>(); }
void metrology_Aggregator_delete(zent_Aggregator* a) { capi::destroy(a); }
void metrology_Aggregator_reset(zent_Aggregator* a) { run([](Aggregator& x) { x.reset(); }, a); }
// out must hold 1000 doubles; its size is not visible here.
void metrology_Aggregator_getMeans(zent_Aggregator* a, double* out) { run([](Aggregator& x, double* o) { x.getMeans(o); }, a, out); }
void metrology_Aggregator_getDeviations(zent_Aggregator* a, double* out) { run([](Aggregator& x, double* o) { x.getDeviations(o); }, a, out); }
void metrology_Aggregator_getCounts(zent_Aggregator* a, uint32_t* out) { run([](Aggregator& x, uint32_t* o) { x.getCounts(o); }, a, out); }
// Saturated values count only here: 100, a saturated value and 300 give a mean of 200 and a
// saturated count of 1.
void metrology_Aggregator_getSatCounts(zent_Aggregator* a, uint32_t* out) { run([](Aggregator& x, uint32_t* o) { x.getSatCounts(o); }, a, out); }
void metrology_Aggregator_getMinima(zent_Aggregator* a, int16_t* out) { run([](Aggregator& x, int16_t* o) { x.getMinima(o); }, a, out); }
void metrology_Aggregator_getMaxima(zent_Aggregator* a, int16_t* out) { run([](Aggregator& x, int16_t* o) { x.getMaxima(o); }, a, out); }
// With three pictures kept, indices 0 to 2 are valid and 3 throws std::out_of_range.
void metrology_Aggregator_getPicture(zent_Aggregator* a, uint32_t index, uint16_t* out) { run([index](Aggregator& x, uint16_t* o) { x.getPicture(index, o); }, a, out); }

zent_AggregatorV2* metrology_AggregatorV2_new(void) { return make<zent_AggregatorV2, AggregatorV2>(); }
void metrology_AggregatorV2_delete(zent_AggregatorV2* a) { capi::destroy(a); }
void metrology_AggregatorV2_reset(zent_AggregatorV2* a) { run([](AggregatorV2& x) { x.reset(); }, a); }
// The lambda receives the C record by pointer, and as turns it into the matrix reference the
// library fills.
void metrology_AggregatorV2_getMeans(zent_AggregatorV2* a, metrology_DoubleMatrix* out) { run([](AggregatorV2& x, metrology_DoubleMatrix* o) { x.getMeans(as<Matrix<double>>(o)); }, a, out); }
void metrology_AggregatorV2_getDeviations(zent_AggregatorV2* a, metrology_DoubleMatrix* out) { run([](AggregatorV2& x, metrology_DoubleMatrix* o) { x.getDeviations(as<Matrix<double>>(o)); }, a, out); }
void metrology_AggregatorV2_getCounts(zent_AggregatorV2* a, metrology_Uint32Matrix* out) { run([](AggregatorV2& x, metrology_Uint32Matrix* o) { x.getCounts(as<Matrix<uint32_t>>(o)); }, a, out); }
void metrology_AggregatorV2_getSatCounts(zent_AggregatorV2* a, metrology_Uint32Matrix* out) { run([](AggregatorV2& x, metrology_Uint32Matrix* o) { x.getSatCounts(as<Matrix<uint32_t>>(o)); }, a, out); }
void metrology_AggregatorV2_getMinima(zent_AggregatorV2* a, metrology_Int16Matrix* out) { run([](AggregatorV2& x, metrology_Int16Matrix* o) { x.getMinima(as<Matrix<int16_t>>(o)); }, a, out); }
void metrology_AggregatorV2_getMaxima(zent_AggregatorV2* a, metrology_Int16Matrix* out) { run([](AggregatorV2& x, metrology_Int16Matrix* o) { x.getMaxima(as<Matrix<int16_t>>(o)); }, a, out); }
void metrology_AggregatorV2_getPicture(zent_AggregatorV2* a, uint32_t index, lumo600_Pic* out) { run([index](AggregatorV2& x, lumo600_Pic* o) { x.getPicture(index, as<lumo600::Pic>(o)); }, a, out); }
