/*
 * Supplies the base reader with a file stream in one of two ways, chosen by the UTF-8 switch. With
 * it on, a failure gives null and decoding ends at openFile; with it off, openFile succeeds and
 * the first readNextLine finds the failed state.
 */
#include "vantel/runtime/HexFileFileStreamReader.h"

#include <fstream>

#include "vantel/runtime/FileHelpers.h"
#include "vantel/signalfiles/ChunkBuilder.h"

namespace zent::hexfiles {

HexFileFileStreamReader::HexFileFileStreamReader(const std::string& fileName, void* context,
                                                 HexFileCallback callback)
    : HexFileStreamReader(context, callback), fileName(fileName) {}

HexFileFileStreamReader::~HexFileFileStreamReader() = default;

std::unique_ptr<std::istream> HexFileFileStreamReader::openStream() {
  // A zero byte would cut the name short.
  const bool nameUsable = fileName.find('\0') == std::string::npos;
  if (legacy::ChunkBuilder::utf8Active()) {
    if (!nameUsable || !filehelpers::utf8NameFits(fileName.c_str(), filehelpers::wideNameUnits)) return nullptr;
    auto file = std::make_unique<std::ifstream>(fileName, std::ios::in | std::ios::binary);
    if (!file->is_open()) return nullptr;
    return file;
  }
  auto file = std::make_unique<std::ifstream>();
  if (nameUsable) file->open(fileName, std::ios::in);
  // A stream that was never opened still counts as good, so an unusable name needs the fail bit
  // set by hand to look like a failed open.
  if (!file->is_open()) file->setstate(std::ios::failbit);
  return file;
}

bool HexFileFileStreamReader::closeStream(std::istream& stream) {
  try {
    if (auto* file = dynamic_cast<std::ifstream*>(&stream); file && file->is_open()) file->close();
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace zent::hexfiles
