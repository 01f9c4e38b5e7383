/*
 * Gathers per-pixel figures from pushed pictures and computes means and deviations only when they
 * are asked for. processPicture updates the running counts, sums and extremes, keeps a copy of the
 * picture and marks the computed figures as stale; the getters for means and deviations recompute
 * them if needed and copy them out. One mutex guards the figures and the kept pictures, and
 * methods that hold it call others that take it again, so it must allow nested locking by the same
 * thread. Both aggregators only pass pictures on to their own PixelStatistics.
 */
#include "vantel/lumo600/Aggregator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vantel/runtime/Lock.h"

namespace zent::metrology {

using synchronization::Lock;

namespace {

constexpr uint16_t saturatedBit = 0x4000;
constexpr uint16_t valueMask = 0x0FFF;
// The deviations take only raw values with bits 12 to 15 clear.
constexpr uint16_t plainLimit = 0x1000;
// Stands for a missing mean or deviation; real ones cannot be negative.
constexpr double noFigure = -1.0;

} // namespace

// The figure arrays have no initial values of their own, so reset has to run before first use.
PixelStatistics::PixelStatistics() { reset(); }

void PixelStatistics::processPicture(const uint16_t* picture) {
  auto copy = std::make_unique<uint16_t[]>(pixels);
  std::memcpy(copy.get(), picture, pixels * sizeof(uint16_t));
  // Tested without the mutex, so a push that is already past this line is still counted after
  // lockStatistics returns.
  if (locked) return;
  Lock lock(mutex);
  // Taken before the move below empties copy. The array itself stays where it is, even when kept
  // grows, so the pointer remains valid.
  const uint16_t* values = copy.get();
  kept.push_back(std::move(copy));
  for (int i = 0; i < pixels; ++i) {
    const uint16_t v = values[i];
    // A saturated sample raises only satCounts and has no part in counts, sums, minima or maxima.
    if ((v & saturatedBit) != 0) {
      ++satCounts[i];
      continue;
    }
    const uint16_t x = v & valueMask;
    ++counts[i];
    // Samples are at most 4095 after masking, so the 32-bit sum has room for 1048832 of them.
    sums[i] += x;
    maxima[i] = std::max(maxima[i], x);
    minima[i] = std::min(minima[i], x);
  }
  meansValid = false;
  deviationsValid = false;
  ++dataCount;
}

void PixelStatistics::computeMeans() {
  Lock lock(mutex);
  if (meansValid) return;
  for (int i = 0; i < pixels; ++i) means[i] = counts[i] == 0 ? noFigure : double(sums[i]) / double(counts[i]);
  meansValid = true;
}

// Gives the sample deviation, dividing by one less than the count: samples 10, 12 and 14 have mean
// 12, squares adding up to 8, and a deviation of sqrt(8 / 2) = 2. Fewer than two valid samples
// give -1.
void PixelStatistics::computeDeviations() {
  Lock lock(mutex);
  if (deviationsValid) return;
  // The means must match the kept pictures before differences are taken from them. A pixel whose
  // mean is -1 has only saturated samples, which the loop below skips, so that -1 does not enter a
  // sum.
  computeMeans();
  std::fill(std::begin(deviations), std::end(deviations), 0.0);
  for (const auto& picture : kept) {
    for (int i = 0; i < pixels; ++i) {
      const uint16_t v = picture[i];
      if (v >= plainLimit) continue;
      const double d = double(v) - means[i];
      deviations[i] += d * d;
    }
  }
  for (int i = 0; i < pixels; ++i) {
    deviations[i] = counts[i] > 1 ? std::sqrt(deviations[i] / double(counts[i] - 1)) : noFigure;
  }
  deviationsValid = true;
}

void PixelStatistics::getMeans(double* out) {
  Lock lock(mutex);
  computeMeans();
  std::copy(std::begin(means), std::end(means), out);
}

void PixelStatistics::getDeviations(double* out) {
  Lock lock(mutex);
  computeDeviations();
  std::copy(std::begin(deviations), std::end(deviations), out);
}

void PixelStatistics::getCounts(uint32_t* out) {
  Lock lock(mutex);
  std::copy(std::begin(counts), std::end(counts), out);
}

void PixelStatistics::getSums(uint32_t* out) {
  Lock lock(mutex);
  std::copy(std::begin(sums), std::end(sums), out);
}

void PixelStatistics::getSatCounts(uint32_t* out) {
  Lock lock(mutex);
  std::copy(std::begin(satCounts), std::end(satCounts), out);
}

// The count decides, not the stored minimum, which is still the start value 0xFFFF when no valid
// sample has come in. Real minima are at most 4095 and fit int16_t.
void PixelStatistics::getMinima(int16_t* out) {
  Lock lock(mutex);
  for (int i = 0; i < pixels; ++i) out[i] = counts[i] == 0 ? int16_t{-1} : static_cast<int16_t>(minima[i]);
}

void PixelStatistics::getMaxima(int16_t* out) {
  Lock lock(mutex);
  for (int i = 0; i < pixels; ++i) out[i] = counts[i] == 0 ? int16_t{-1} : static_cast<int16_t>(maxima[i]);
}

uint32_t PixelStatistics::getDataCount() {
  Lock lock(mutex);
  return dataCount;
}

// Returns the raw values as they were pushed, with the upper bits still set.
void PixelStatistics::getPicture(unsigned index, uint16_t* out) {
  Lock lock(mutex);
  const auto& picture = kept.at(index);
  std::memcpy(out, picture.get(), pixels * sizeof(uint16_t));
}

void PixelStatistics::reset() {
  Lock lock(mutex);
  std::fill(std::begin(sums), std::end(sums), 0u);
  std::fill(std::begin(counts), std::end(counts), 0u);
  std::fill(std::begin(satCounts), std::end(satCounts), 0u);
  std::fill(std::begin(maxima), std::end(maxima), uint16_t{0});
  // Starts at the highest value so that the first valid sample replaces it.
  std::fill(std::begin(minima), std::end(minima), uint16_t{0xFFFF});
  std::fill(std::begin(means), std::end(means), 0.0);
  std::fill(std::begin(deviations), std::end(deviations), 0.0);
  meansValid = false;
  deviationsValid = false;
  dataCount = 0;
  kept.clear();
}

// Detached first, so that no push reaches the statistics while they go.
Aggregator::~Aggregator() {
  detach();
  reset();
}

// Hands the pixels on as one flat run of values; the two numbers of the push are not used.
void Aggregator::processNewPicture(lumo600::Picture* picture, uint32_t, uint32_t) {
  statistics.processPicture(&picture->getPicture()->pixels[0][0]);
}

// Detaches before the reset, for the same reason as in Aggregator.
AggregatorV2::~AggregatorV2() {
  detach();
  reset();
}

void AggregatorV2::processNewPicture(lumo600::Picture* picture, uint32_t, uint32_t) {
  processPicture(picture->getPicture());
}

} // namespace zent::metrology
