// The picture statistics aggregators through the C functions, fed through a sensor object's
// picture source.

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vantel/capi/CapiSensor.h"
#include "tests/vantel/lumo600/InMemorySimulatedSensor.h"
#include "vantel/capi/LiveDataHandles.h"
#include "vantel/lumo600/Lumo600.h"

using zent::capi::handleOf;
using zent::capi::objectOf;
namespace lumo600 = zent::lumo600;

namespace {

// The getters of one aggregator kind as plain arrays of 1000 values.
struct Figures {
  // Sized in advance, because the C getters receive a bare pointer without a length and fill 1000
  // values.
  std::vector<double> means = std::vector<double>(1000), deviations = std::vector<double>(1000);
  std::vector<uint32_t> counts = std::vector<uint32_t>(1000), satCounts = std::vector<uint32_t>(1000);
  std::vector<int16_t> minima = std::vector<int16_t>(1000), maxima = std::vector<int16_t>(1000);
};

// One aggregator kind as a set of functions over the common sink handle, so each test body runs
// unchanged for both kinds.
struct Kind {
  const char* name;
  std::function<zent_PictureSink*()> make;
  std::function<void(zent_PictureSink*)> destroy;
  std::function<Figures(zent_PictureSink*)> read;
  // Copies the kept picture with the given index, counted from 0, into a caller buffer of 1000
  // pixels.
  std::function<void(zent_PictureSink*, uint32_t, uint16_t*)> picture;
  std::function<void(zent_PictureSink*)> reset;
};

// Undoes the cast made in make, so T must be the handle type that the same table entry created.
template <class T>
T* as(zent_PictureSink* sink) {
  return reinterpret_cast<T*>(sink);
}

const Kind kinds[] = {
    {"Aggregator", [] { return reinterpret_cast<zent_PictureSink*>(metrology_Aggregator_new()); },
     [](zent_PictureSink* s) { metrology_Aggregator_delete(as<zent_Aggregator>(s)); },
     [](zent_PictureSink* s) {
       Figures f;
       zent_Aggregator* a = as<zent_Aggregator>(s);
       metrology_Aggregator_getMeans(a, f.means.data());
       metrology_Aggregator_getDeviations(a, f.deviations.data());
       metrology_Aggregator_getCounts(a, f.counts.data());
       metrology_Aggregator_getSatCounts(a, f.satCounts.data());
       metrology_Aggregator_getMinima(a, f.minima.data());
       metrology_Aggregator_getMaxima(a, f.maxima.data());
       return f;
     },
     [](zent_PictureSink* s, uint32_t i, uint16_t* out) { metrology_Aggregator_getPicture(as<zent_Aggregator>(s), i, out); },
     [](zent_PictureSink* s) { metrology_Aggregator_reset(as<zent_Aggregator>(s)); }},
    {"AggregatorV2", [] { return reinterpret_cast<zent_PictureSink*>(metrology_AggregatorV2_new()); },
     [](zent_PictureSink* s) { metrology_AggregatorV2_delete(as<zent_AggregatorV2>(s)); },
     [](zent_PictureSink* s) {
       Figures f;
       zent_AggregatorV2* a = as<zent_AggregatorV2>(s);
       // The V2 getters take matrix types. The cast hands them the flat vector, which relies on a
       // matrix being 1000 values in a row, in the same order as the plain arrays.
       metrology_AggregatorV2_getMeans(a, reinterpret_cast<metrology_DoubleMatrix*>(f.means.data()));
       metrology_AggregatorV2_getDeviations(a, reinterpret_cast<metrology_DoubleMatrix*>(f.deviations.data()));
       metrology_AggregatorV2_getCounts(a, reinterpret_cast<metrology_Uint32Matrix*>(f.counts.data()));
       metrology_AggregatorV2_getSatCounts(a, reinterpret_cast<metrology_Uint32Matrix*>(f.satCounts.data()));
       metrology_AggregatorV2_getMinima(a, reinterpret_cast<metrology_Int16Matrix*>(f.minima.data()));
       metrology_AggregatorV2_getMaxima(a, reinterpret_cast<metrology_Int16Matrix*>(f.maxima.data()));
       return f;
     },
     [](zent_PictureSink* s, uint32_t i, uint16_t* out) { metrology_AggregatorV2_getPicture(as<zent_AggregatorV2>(s), i, reinterpret_cast<lumo600_Pic*>(out)); },
     [](zent_PictureSink* s) { metrology_AggregatorV2_reset(as<zent_AggregatorV2>(s)); }},
};

struct Sensor : zent::testing::CapiSensor<zent::testing::InMemorySimulatedSensor> {
  // Takes the pixels by value: the picture gets a pointer to this copy, and the caller's vector
  // stays as it was for later comparison.
  void push(std::vector<uint16_t> pixels) {
    lumo600::Picture picture(1, 40, pixels.data(), true);
    static_cast<lumo600::PictureSource&>(real()).pushPictureToSinks(&picture, 0, 0);
  }
};

TEST(CapiStatistics, FreshAndAfterOnePicture) {
  for (const Kind& kind : kinds) {
    Sensor sensor;
    zent_PictureSink* aggregator = kind.make();
    // Without any picture the counts are 0, while minima and means show -1 for no value.
    Figures fresh = kind.read(aggregator);
    EXPECT_EQ(fresh.counts, std::vector<uint32_t>(1000, 0)) << kind.name;
    EXPECT_EQ(fresh.minima, std::vector<int16_t>(1000, -1)) << kind.name;
    EXPECT_EQ(fresh.means, std::vector<double>(1000, -1.0)) << kind.name;

    lumo600_PictureSource_attachSink(sensor.object, aggregator);
    std::vector<uint16_t> pixels(1000, 0x0005);
    // Pixel 0 carries the bit 0x4000 and counts as saturated: it raises satCounts only, and its
    // minimum stays at -1. Pixel 1 has the same low bits without it and is measured as 0x123 =
    // 291.
    pixels[0] = 0x4123;
    pixels[1] = 0x0123;
    sensor.push(pixels);
    const Figures one = kind.read(aggregator);
    EXPECT_EQ(one.satCounts[0], 1u) << kind.name;
    EXPECT_EQ(one.counts[0], 0u) << kind.name;
    EXPECT_EQ(one.minima[0], -1) << kind.name;
    EXPECT_EQ(one.counts[1], 1u) << kind.name;
    EXPECT_EQ(one.minima[1], 0x123) << kind.name;
    EXPECT_EQ(one.maxima[1], 0x123) << kind.name;
    EXPECT_EQ(one.means[1], 291.0) << kind.name;
    std::vector<uint16_t> back(1000);
    kind.picture(aggregator, 0, back.data());
    // The kept picture is the raw one, so pixel 0 comes back as 0x4123 with its upper bit.
    EXPECT_EQ(back, pixels) << kind.name;

    // Pixel 2 has now been 5 and 9, mean 7. The squared distances 4 + 4 are divided by n - 1 = 1,
    // giving the root of 8; dividing by n would give 2.
    pixels[2] = 0x0009;
    sensor.push(pixels);
    const Figures two = kind.read(aggregator);
    EXPECT_EQ(two.means[2], 7.0) << kind.name;
    EXPECT_DOUBLE_EQ(two.deviations[2], std::sqrt(8.0)) << kind.name;
    EXPECT_EQ(two.maxima[2], 9) << kind.name;

    // Reset forgets the figures and the kept pictures.
    kind.reset(aggregator);
    EXPECT_EQ(kind.read(aggregator).counts[1], 0u) << kind.name;
    // With no exception handler set, the exception passes through the C function to this C++
    // caller.
    EXPECT_THROW(kind.picture(aggregator, 0, back.data()), std::out_of_range) << kind.name;
    // Detached from the source's side, as it was attached (the sink's side locks the other way).
    lumo600_PictureSource_detachSink(sensor.object, aggregator);
    EXPECT_EQ(static_cast<lumo600::PictureSource&>(sensor.real()).getSinkCount(), 0u);
    kind.destroy(aggregator);
  }
}

// Global because the handler is a plain function without a context argument.
std::string seenText;
// Copies the text during the call, so the test can compare it after the C function has returned.
void remember(int32_t, const zent_string* text) {
  seenText.assign(static_cast<size_t>(string_length(text)), '\0');
  string_read(text, seenText.data(), string_length(text));
}

TEST(CapiStatistics, APictureIndexPastTheKeptOnesThrowsOrIsReported) {
  for (const Kind& kind : kinds) {
    Sensor sensor;
    zent_PictureSink* aggregator = kind.make();
    lumo600_PictureSource_attachSink(sensor.object, aggregator);
    sensor.push(std::vector<uint16_t>(1000, 1));
    // A fill value that the pushed picture of ones does not contain, so any pixel written by the
    // failing calls would show.
    std::vector<uint16_t> out(1000, 0xBEEF);
    try {
      // One picture is kept, at index 0, so 1 is the first index past the end.
      kind.picture(aggregator, 1, out.data());
      ADD_FAILURE() << kind.name << ": no exception";
    } catch (const std::out_of_range& e) {
      // rfind from position 0 tests whether the text starts with the prefix. The wording is that
      // of libstdc++'s vector::at, so the test is tied to that library.
      EXPECT_EQ(std::string(e.what()).rfind("vector::_M_range_check", 0), 0u) << e.what();
    }
    // The call returns the previous handler; null shows that none was set, which the throwing half
    // above relied on.
    ASSERT_EQ(setZentExceptionHandler(remember), nullptr);
    // Cleared so that the text seen for the first kind cannot satisfy the check for the second.
    seenText.clear();
    kind.picture(aggregator, 1, out.data());
    // Taken out again at once, since the next kind starts with the half that expects a throw.
    setZentExceptionHandler(nullptr);
    EXPECT_EQ(seenText.rfind("vector::_M_range_check", 0), 0u) << kind.name;
    EXPECT_EQ(out, std::vector<uint16_t>(1000, 0xBEEF)) << kind.name << ": nothing written";
    lumo600_PictureSource_detachSink(sensor.object, aggregator);
    kind.destroy(aggregator);
  }
}

} // namespace
