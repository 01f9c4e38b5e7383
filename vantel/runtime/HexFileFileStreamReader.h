#pragma once

// A HEX reader over a file named at construction, opened again for every decoding. With the
// signal files' UTF-8 switch on, the name must be whole UTF-8 that fits 1024 wide units.

#include <string>

#include "vantel/runtime/HexFileStreamReader.h"

namespace zent::hexfiles {

class HexFileFileStreamReader : public HexFileStreamReader {
public:
  HexFileFileStreamReader(const std::string& fileName, void* context, HexFileCallback callback);
  ~HexFileFileStreamReader() override;

protected:
  // With the switch off a file that cannot be opened still gives a (failed) stream, whose
  // first read ends the decoding with failure.
  std::unique_ptr<std::istream> openStream() override;
  bool closeStream(std::istream& stream) override;

private:
  std::string fileName;
};

} // namespace zent::hexfiles
