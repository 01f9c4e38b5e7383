#pragma once

// A HEX reader over a std::istream that the derived class opens and closes for each decoding.

#include <istream>
#include <memory>

#include "vantel/runtime/HexFileReader.h"

namespace zent::hexfiles {

class HexFileStreamReader : public HexFileReader {
public:
  HexFileStreamReader(void* context, HexFileCallback callback);
  // Frees a stream that is still open.
  ~HexFileStreamReader() override;

  // True when openStream gave a stream.
  bool openFile() override;
  // Hands the stream to closeStream; when that fails the stream stays open and the result is
  // false. True without a stream.
  bool closeFile() override;
  // Reads up to the next line feed; a longer line keeps its first size - 1 characters (and
  // then fails to decode). A last line without a line feed reads as the end.
  bool readNextLine(char* buffer, unsigned char size) override;

protected:
  // Null when the source cannot be opened.
  virtual std::unique_ptr<std::istream> openStream() = 0;
  // Closes the stream; the reader frees it afterwards.
  virtual bool closeStream(std::istream& stream) = 0;

private:
  std::unique_ptr<std::istream> stream;
};

} // namespace zent::hexfiles
