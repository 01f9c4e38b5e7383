#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "vantel/lumo600/DataSinks.h"
#include "vantel/lumo600/SensorDataRecords.h"
#include "vantel/runtime/Export.h"
#include "vantel/runtime/Mutex.h"
#include "vantel/utp/UtpDeviceRecords.h"

namespace zent::metrology {

// Per-pixel figures over a series of pictures, shared by both aggregators: counts of valid and
// saturated samples, sums, minima and maxima, and on request means and sample deviations. Every
// counted picture is kept (2000 bytes each, without bound) because the deviations are computed
// from them. Safe to feed from the receive thread while another thread reads.
class VANTEL_API PixelStatistics {
public:
  static constexpr int pixels = utp::pixelsPerPicture;

  PixelStatistics();
  PixelStatistics(const PixelStatistics&) = delete;
  PixelStatistics& operator=(const PixelStatistics&) = delete;

  // Dropped while locked.
  void processPicture(const uint16_t* picture);
  void getMeans(double* out);
  void getDeviations(double* out);
  void getCounts(uint32_t* out);
  void getSums(uint32_t* out);
  void getSatCounts(uint32_t* out);
  // -1 for a pixel without a valid sample.
  void getMinima(int16_t* out);
  void getMaxima(int16_t* out);
  uint32_t getDataCount();
  // Throws std::out_of_range for an index not below the number of kept pictures.
  void getPicture(unsigned index, uint16_t* out);
  void setSavePictures(bool save) { savePicturesFlag = save; }
  bool savePictures() const { return savePicturesFlag; }
  void lockStatistics() { locked = true; }
  void unlockStatistics() { locked = false; }
  // Locked and the save-pictures flag keep their values.
  void reset();
  void computeMeans();
  void computeDeviations();

private:
  synchronization::Mutex mutex;
  uint32_t sums[pixels];
  uint32_t counts[pixels];
  uint32_t satCounts[pixels];
  uint16_t minima[pixels];
  uint16_t maxima[pixels];
  double means[pixels];
  double deviations[pixels];
  bool meansValid = false;
  bool deviationsValid = false;
  uint32_t dataCount = 0;
  std::vector<std::unique_ptr<uint16_t[]>> kept;
  // Left open by design; false until set.
  std::atomic<bool> savePicturesFlag{false};
  // Tested before the mutex is taken.
  std::atomic<bool> locked{false};
};

// A picture sink that gathers the statistics of the pictures pushed to it, through arrays of
// 1000 values.
class VANTEL_API Aggregator : public lumo600::PictureSink {
public:
  Aggregator() = default;
  ~Aggregator() override;

  void processNewPicture(lumo600::Picture* picture, uint32_t pictureIndex, uint32_t pictureCount) override;
  void processPicture(const uint16_t* picture) { statistics.processPicture(picture); }
  void getMeans(double* out) { statistics.getMeans(out); }
  void getDeviations(double* out) { statistics.getDeviations(out); }
  void getCounts(uint32_t* out) { statistics.getCounts(out); }
  void getSums(uint32_t* out) { statistics.getSums(out); }
  void getSatCounts(uint32_t* out) { statistics.getSatCounts(out); }
  void getMinima(int16_t* out) { statistics.getMinima(out); }
  void getMaxima(int16_t* out) { statistics.getMaxima(out); }
  uint32_t getDataCount() { return statistics.getDataCount(); }
  void getPicture(unsigned index, uint16_t* out) { statistics.getPicture(index, out); }
  void setSavePictures(bool save) { statistics.setSavePictures(save); }
  bool savePictures() const { return statistics.savePictures(); }
  void lockStatistics() { statistics.lockStatistics(); }
  void unlockStatistics() { statistics.unlockStatistics(); }
  void reset() { statistics.reset(); }
  void computeMeans() { statistics.computeMeans(); }
  void computeDeviations() { statistics.computeDeviations(); }

private:
  PixelStatistics statistics;
};

// The same figures through picture-shaped records of 40 x 25 values.
class VANTEL_API AggregatorV2 : public lumo600::PictureSink {
public:
  template <typename T>
  struct Lumo600ValueMatrix {
    struct Pic {
      T values[lumo600::Pic::columns][lumo600::Pic::rows];
      T* data() { return &values[0][0]; }
      const T* data() const { return &values[0][0]; }
    };
  };
  using Pic = lumo600::Pic;

  AggregatorV2() = default;
  ~AggregatorV2() override;

  void processNewPicture(lumo600::Picture* picture, uint32_t pictureIndex, uint32_t pictureCount) override;
  void processPicture(const Pic* picture) { statistics.processPicture(&picture->pixels[0][0]); }
  void getMeans(Lumo600ValueMatrix<double>::Pic& out) { statistics.getMeans(out.data()); }
  void getDeviations(Lumo600ValueMatrix<double>::Pic& out) { statistics.getDeviations(out.data()); }
  void getCounts(Lumo600ValueMatrix<uint32_t>::Pic& out) { statistics.getCounts(out.data()); }
  void getSums(Lumo600ValueMatrix<uint32_t>::Pic& out) { statistics.getSums(out.data()); }
  void getSatCounts(Lumo600ValueMatrix<uint32_t>::Pic& out) { statistics.getSatCounts(out.data()); }
  void getMinima(Lumo600ValueMatrix<int16_t>::Pic& out) { statistics.getMinima(out.data()); }
  void getMaxima(Lumo600ValueMatrix<int16_t>::Pic& out) { statistics.getMaxima(out.data()); }
  uint32_t getDataCount() { return statistics.getDataCount(); }
  void getPicture(unsigned index, Pic& out) { statistics.getPicture(index, &out.pixels[0][0]); }
  void setSavePictures(bool save) { statistics.setSavePictures(save); }
  bool savePictures() const { return statistics.savePictures(); }
  void lockStatistics() { statistics.lockStatistics(); }
  void unlockStatistics() { statistics.unlockStatistics(); }
  void reset() { statistics.reset(); }
  void computeMeans() { statistics.computeMeans(); }
  void computeDeviations() { statistics.computeDeviations(); }

private:
  PixelStatistics statistics;
};

} // namespace zent::metrology
