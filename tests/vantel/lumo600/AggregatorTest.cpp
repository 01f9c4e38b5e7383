/*
 * Runs the same checks on both aggregators, which gather statistics for each pixel over a series
 * of pictures. Overloads of feed() and rowOf() hide the difference between plain arrays and the
 * matrix types, so the typed tests can be written once. The figures of pixel 0 are compared with
 * worked values. Separate tests cover reading pictures back and receiving them from a source.
 */
#include "vantel/lumo600/Aggregator.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantel/lumo600/DataSources.h"

using zent::lumo600::Pic;
using zent::lumo600::Picture;
using zent::metrology::Aggregator;
using zent::metrology::AggregatorV2;

namespace {

// Pixels in one picture. The matrix form has 40 rows of 25, so its last element [39][24] is index
// 39 * 25 + 24 = 999.
constexpr int n = 1000;

// Pixel 0 as given, every other pixel 7.
std::vector<uint16_t> pictureWith(uint16_t pixel0) {
  std::vector<uint16_t> pixels(n, 7);
  pixels[0] = pixel0;
  return pixels;
}

// The figures of pixel 0 through either interface, as one row.
struct Row {
  uint32_t count, sum, saturated;
  int16_t minimum, maximum;
  double mean, deviation;
  uint32_t dataCount;
};

Row rowOf(Aggregator& a) {
  // The getters fill memory that the caller provides, one element for each pixel, so each buffer
  // is sized to n beforehand.
  std::vector<uint32_t> counts(n), sums(n), sat(n);
  std::vector<int16_t> minima(n), maxima(n);
  std::vector<double> means(n), deviations(n);
  a.getCounts(counts.data());
  a.getSums(sums.data());
  a.getSatCounts(sat.data());
  a.getMinima(minima.data());
  a.getMaxima(maxima.data());
  a.getMeans(means.data());
  a.getDeviations(deviations.data());
  return {counts[0], sums[0], sat[0], minima[0], maxima[0], means[0], deviations[0], a.getDataCount()};
}

Row rowOf(AggregatorV2& a) {
  AggregatorV2::Lumo600ValueMatrix<uint32_t>::Pic counts, sums, sat;
  AggregatorV2::Lumo600ValueMatrix<int16_t>::Pic minima, maxima;
  AggregatorV2::Lumo600ValueMatrix<double>::Pic means, deviations;
  a.getCounts(counts);
  a.getSums(sums);
  a.getSatCounts(sat);
  a.getMinima(minima);
  a.getMaxima(maxima);
  a.getMeans(means);
  a.getDeviations(deviations);
  return {counts.values[0][0], sums.values[0][0], sat.values[0][0], minima.values[0][0], maxima.values[0][0],
          means.values[0][0], deviations.values[0][0], a.getDataCount()};
}

void feed(Aggregator& a, const std::vector<uint16_t>& pixels) { a.processPicture(pixels.data()); }

void feed(AggregatorV2& a, const std::vector<uint16_t>& pixels) {
  Pic picture;
  // Copies as many bytes as the picture type has, so the vector must hold a full picture.
  std::memcpy(picture.pixels, pixels.data(), sizeof picture);
  a.processPicture(&picture);
}

struct Case {
  const char* name;
  std::vector<uint16_t> pixel0s;
  Row expected;
};

// For 100 and 104 the mean is 102 and the squared differences add up to 4 + 4 = 8; divided by 2 -
// 1, the root is about 2.828. A saturated value such as 0x4123 raises only the saturation and
// picture counts. In the last case the sum is 100 + 100 + 106 = 306, and the deviation takes 4 +
// 16 = 20 over 3 - 1.
const Case cases[] = {
    {"nothing counted", {}, {0, 0, 0, -1, -1, -1.0, -1.0, 0}},
    {"one picture", {100}, {1, 100, 0, 100, 100, 100.0, -1.0, 1}},
    {"two pictures", {100, 104}, {2, 204, 0, 100, 104, 102.0, 2.8284271247461903, 2}},
    {"saturated only", {0x4123}, {0, 0, 1, -1, -1, -1.0, -1.0, 1}},
    // 0x1064 counts as 100 but stays out of the deviation's sum; the divisor still counts it.
    {"high bit outside the deviation", {100, 0x1064, 106}, {3, 306, 0, 100, 106, 102.0, std::sqrt(20.0 / 2), 3}},
};

// Each test of this suite is built once for each type in Kinds. A further type would need its own
// feed() and rowOf() overloads.
template <typename A>
class AggregatorTest : public ::testing::Test {};
using Kinds = ::testing::Types<Aggregator, AggregatorV2>;
TYPED_TEST_SUITE(AggregatorTest, Kinds);

} // namespace

TYPED_TEST(AggregatorTest, PixelFiguresFollowTheSamples) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh aggregator for each case, so no figures carry over; with an empty list it is read
    // without having had a picture.
    TypeParam aggregator;
    for (uint16_t v : c.pixel0s) feed(aggregator, pictureWith(v));
    const Row row = rowOf(aggregator);
    EXPECT_EQ(row.count, c.expected.count);
    EXPECT_EQ(row.sum, c.expected.sum);
    EXPECT_EQ(row.saturated, c.expected.saturated);
    EXPECT_EQ(row.minimum, c.expected.minimum);
    EXPECT_EQ(row.maximum, c.expected.maximum);
    EXPECT_DOUBLE_EQ(row.mean, c.expected.mean);
    EXPECT_DOUBLE_EQ(row.deviation, c.expected.deviation);
    EXPECT_EQ(row.dataCount, c.expected.dataCount);
  }
}

TYPED_TEST(AggregatorTest, LockDropsPicturesAndResetKeepsTheLock) {
  TypeParam aggregator;
  EXPECT_FALSE(aggregator.savePictures());
  aggregator.setSavePictures(true);
  feed(aggregator, pictureWith(100));
  aggregator.lockStatistics();
  // Dropped because of the lock: the picture count stays 1 and the maximum stays 100.
  feed(aggregator, pictureWith(200));
  EXPECT_EQ(rowOf(aggregator).dataCount, 1u);
  EXPECT_EQ(rowOf(aggregator).maximum, 100);
  aggregator.reset();
  // Still dropped, since reset() clears the figures but leaves the lock and the save setting
  // alone. Only unlockStatistics() lets pictures count again, and the sum of 300 then shows that
  // nothing from before the reset remained.
  feed(aggregator, pictureWith(300));
  EXPECT_EQ(rowOf(aggregator).dataCount, 0u);
  EXPECT_TRUE(aggregator.savePictures());
  aggregator.unlockStatistics();
  feed(aggregator, pictureWith(300));
  EXPECT_EQ(rowOf(aggregator).dataCount, 1u);
  EXPECT_EQ(rowOf(aggregator).sum, 300u);
}

TEST(AggregatorPictureTest, KeptPicturesReadBackAndPastTheEndThrows) {
  Aggregator aggregator;
  EXPECT_THROW(
      {
        uint16_t out[n];
        aggregator.getPicture(0, out);
      },
      std::out_of_range);
  auto pixels = pictureWith(0x4123);
  // A mark on the last pixel, so a copy that stops short is noticed. Pixel 0 must come back with
  // its high bits too, although the statistics treat it as saturated.
  pixels[999] = 42;
  feed(aggregator, pixels);
  std::vector<uint16_t> out(n, 0xAAAA);
  aggregator.getPicture(0, out.data());
  EXPECT_EQ(out, pixels);
  // The fill value shows that a failed read writes nothing to the caller's buffer.
  std::vector<uint16_t> untouched(n, 0xAAAA);
  try {
    aggregator.getPicture(1, untouched.data());
    FAIL();
  } catch (const std::out_of_range& e) {
    // Only the start of the text is compared. It is the wording of libstdc++ for vector::at(), so
    // the check is bound to that standard library.
    EXPECT_EQ(std::string(e.what()).rfind("vector::_M_range_check", 0), 0u) << e.what();
  }
  EXPECT_EQ(untouched, std::vector<uint16_t>(n, 0xAAAA));

  AggregatorV2 second;
  feed(second, pixels);
  Pic back;
  second.getPicture(0, back);
  EXPECT_EQ(back.pixels[39][24], 42);
  EXPECT_THROW(second.getPicture(1, back), std::out_of_range);
}

// The sink part begins the object, so a sink pointer and the aggregator's address agree.
TEST(AggregatorPictureTest, PushedPicturesAreCountedThroughTheSink) {
  // Declared before the aggregator and therefore destroyed after it, so the attached pointer stays
  // valid for the aggregator's whole life.
  zent::lumo600::PictureSource source;
  Aggregator aggregator;
  // If the sink were not the first base, the cast would shift the pointer and the two addresses
  // would differ.
  EXPECT_EQ(static_cast<void*>(static_cast<zent::lumo600::PictureSink*>(&aggregator)), static_cast<void*>(&aggregator));
  aggregator.attachSource(&source);
  auto pixels = pictureWith(100);
  Picture picture(1, 2, pixels.data(), false);
  source.pushPictureToSinks(&picture, 0, 0);
  // The same picture object counts again; pushes are counted, not distinct pictures.
  source.pushPictureToSinks(&picture, 1, 0);
  EXPECT_EQ(aggregator.getDataCount(), 2u);
}
