#pragma once

// The memory image of an analyzer: 1 MiB of bytes for the 20-bit address space and a table of
// up to 255 typed areas that say which bytes are meaningful. Filled from Intel HEX or raw
// files, from a device or by the raw writers; read out by areas, compared, guarded by CRC-32
// and written back to HEX or raw files or the log.

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pendlor/analyzer/UnitZentHexFiles.h"
#include "pendlor/analyzer/UnitZentMem.h"

namespace pendlor::analyzer {

class TZentMem {
public:
  // Init byte 255, sector borders not to be crossed, the reserved flash sectors excluded, no
  // overlapping areas.
  TZentMem();
  TZentMem(uint8_t initByte, bool crossSectorBorderAllowed, bool excludereservAnaFlashE, TB47MemOverlap overlap);
  virtual ~TZentMem();
  TZentMem(const TZentMem&) = delete;
  TZentMem& operator=(const TZentMem&) = delete;

  // Copies everything: the image, the init byte, the areas, the settings and the reading cursor.
  virtual void Assign(const TZentMem& source);
  // Every byte to the init byte, no areas.
  virtual void Clear();
  void ClearMemAreas();

  uint32_t LastMemAddr() const { return fLastMemAddr; }
  uint8_t MemInitByte() const { return fB47MemInitByte; }
  void SetMemInitByte(uint8_t b) { fB47MemInitByte = b; }
  uint8_t MemAreaCnt() const { return fAreaSet.B47MemAreaCnt; }
  bool CrossSectorBorderAllowed() const { return fCrossSectorBorderAllowed; }
  void SetCrossSectorBorderAllowed(bool b) { fCrossSectorBorderAllowed = b; }
  bool ExcludereservB47FlashE() const { return fExcludereservB47FlashE; }
  void SetExcludereservB47FlashE(bool b) { fExcludereservB47FlashE = b; }
  TB47MemOverlap MemOverlap() const { return fB47MemOverlap; }
  void SetMemOverlap(TB47MemOverlap o) { fB47MemOverlap = o; }

  // ---- Raw access, without regard to areas ----
  // The image byte of an address up to $FFFFF, else null.
  uint8_t* GetMemBytePtr(uint32_t addr);
  const uint8_t* GetMemBytePtr(uint32_t addr) const;
  // The image byte, the init byte above $FFFFF.
  uint8_t GetMemByte(uint32_t addr) const;
  // Each refuses a range that passes $FFFFF whole; the flag says whether it was done.
  void ReadRawData(uint32_t staAddr, uint32_t count, void* buffer) const;
  void ReadRawData(uint32_t staAddr, uint32_t count, void* buffer, bool& success) const;
  void WriteRawData(uint32_t staAddr, uint32_t count, const void* buffer);
  void WriteRawData(uint32_t staAddr, uint32_t count, const void* buffer, bool& success);
  void FillRawData(uint32_t staAddr, uint32_t count, uint8_t fillByte);
  void FillRawData(uint32_t staAddr, uint32_t count, uint8_t fillByte, bool& success);
  void InitRawData(uint32_t staAddr, uint32_t count);
  void InitRawData(uint32_t staAddr, uint32_t count, bool& success);

  // Reads count bytes (cut so as not to pass $FFFFF) to StaAddr; true when all were read.
  bool ReadFromBinaryFile(std::istream& f, uint32_t staAddr, uint32_t count);
  // Writes the bytes StaAddr..EndAddr; true when all were written.
  bool WriteToBinaryFile(std::ostream& f, uint32_t staAddr, uint32_t endAddr) const;

  // ---- Areas ----
  // Appends the area; false (number 0) when 255 are in use or the area ends beyond $FFFFF.
  bool AddMemArea(const TB47MemArea& area, uint8_t& areaNo);
  // Appends the area and fills it when its start is below its end.
  bool FillB47MemArea(const TB47MemArea& area, uint8_t fillByte);
  bool InitB47MemArea(const TB47MemArea& area);
  // The first area that the new one overlaps.
  bool CheckOverlapping(const TB47MemArea& area, uint8_t& areaNo) const;
  // The first area that the new one touches without a gap: it begins right after the area
  // (touchingAtEnd) or ends right before it.
  bool CheckTouching(const TB47MemArea& area, uint8_t& areaNo, bool& touchingAtEnd) const;
  // Both of one type and one ending right before the other begins; the combined range.
  static bool CheckTouchingSameType(const TB47MemArea& area1, const TB47MemArea& area2, uint32_t& staAddr,
                                    uint32_t& endAddr);
  // Sorts the areas by start (stably), merges touching areas of one type until a pass merges
  // nothing, and drops areas whose end lies below their start.
  void CleanUp();
  // Adds the area (extending a touching area of its type) and copies its bytes into the image.
  bool CreateAndWriteMemArea(const TB47MemArea& area, std::string_view bytes, int32_t& errorNo);
  bool CreateAndWriteMemArea(uint32_t staAddr, uint32_t size, TZentPhysMemTypes memType, std::string_view bytes,
                             int32_t& errorNo);
  // The highest area end, 0 without areas.
  uint32_t DetermineMaxOccuB47MemAddr() const;
  // A map up to the highest area end, each byte of each area marked; the count of marks (a
  // byte in two areas counts twice).
  uint32_t DetermineB47MemOccupancy(std::vector<bool>& occupancy) const;
  // Area 1..count, else the empty area.
  TB47MemArea GetB47MemArea(int areaNo) const;

  // ---- Reading by areas ----
  void InitB47MemReading(TZentPhysMemTypes memType);
  // The next area of the type (ipmtUnknown: any); the cursor goes to its start.
  bool ContB47MemReading(uint32_t& staAddr, uint32_t& endAddr);
  // The next byte of the current area; at its end false, and the next area is current.
  bool BytewiseReading(uint32_t& addr, uint8_t& b);
  // The rest of the current area from the cursor; then the next area is current.
  std::string ReadB47MemArea();

  // ---- Parts of areas ----
  // The bytes when the range lies inside one area, else empty.
  std::string ReadB47MemAreaPart(uint32_t staAddr, uint32_t endAddr) const;
  bool ReadB47MemAreaPart(uint32_t staAddr, uint32_t size, std::string& bytes, int32_t& errorNo) const;
  bool B47MemAreaPartAvailable(uint32_t staAddr, uint32_t endAddr) const;
  bool FillB47MemAreaPart(uint32_t staAddr, uint32_t endAddr, uint8_t fillByte);
  // Compares the range's bytes (inside one area) with Bytes; for the first difference the
  // address, the image's byte as the desired and the string's as the actual one.
  bool CompareB47MemAreaPart(uint32_t staAddr, uint32_t endAddr, std::string_view bytes, uint32_t& diffAddr,
                             uint8_t& desiredByte, uint8_t& actualByte) const;

  // ---- Checksums ----
  // The standard CRC-32 of the bytes StaAddr..EndAddr (an end beyond $FFFFF counts as $FFFFF).
  uint32_t CalcB47MemCRC32(uint32_t staAddr, uint32_t endAddr) const;
  // The four bytes at Addr, little-endian; 0 when they pass $FFFFF.
  uint32_t GetB47MemCRC32(uint32_t addr) const;
  bool SetB47MemCRC32(uint32_t addr, uint32_t crc);

  // ---- Intel HEX ----
  bool ReadFromHexFile(const std::u16string& hexFilePath, const TB47MemComponents& memComponents,
                       int32_t& validHexRecCnt, int32_t& errorNo, int32_t& ioErrorNo);
  bool ReadFromHexFile(THexTextReader& f, const TB47MemComponents& memComponents, int32_t& validHexRecCnt,
                       int32_t& errorNo, int32_t& ioErrorNo);
  // Every area in table order, in 64 KiB windows of aligned segments (an area across a 64 KiB
  // boundary gets a segment record for each window). The file is written whole
  // or not at all; a record length outside 1..255 is refused with 5544 before anything is made.
  bool WriteToHexFile(const std::u16string& hexFilePath, int32_t hexRecDataLen, uint32_t& totalByteCount,
                      int32_t& errorNo, int32_t& ioErrorNo) const;
  // Every maximal run of occupied bytes in unaligned segments; 5545 when areas overlap.
  bool WriteToNormHexFile(const std::u16string& hexFilePath, int32_t hexRecDataLen, uint32_t& totalByteCount,
                          int32_t& errorNo, int32_t& ioErrorNo) const;
  // The HEX text of the range, cut into the 64 KiB windows that one segment record each reaches:
  // aligned, at the 64 KiB boundaries; unaligned, 64 KiB on from the first byte's segment.
  bool WriteMem20BitToHexFile(std::string& hexText, int32_t hexRecDataLen, uint32_t endAddr, uint32_t staAddr,
                              bool alignMemSegm, int32_t& errorNo) const;
  // One window: a segment record, then the data records; 5537 when the range passes the window.
  bool WriteMemSegmToHexFile(std::string& hexText, int32_t hexRecDataLen, uint32_t endAddr, uint32_t staAddr,
                             bool alignMemSegm, int32_t& errorNo) const;
  // The same lines to the log.
  bool WriteMemSegmToZentLog(const TZentLogProc& log, int32_t hexRecDataLen, uint32_t endAddr, uint32_t staAddr,
                             bool alignMemSegm, int32_t& errorNo) const;

protected:
  // Areas are kept as a set so that the set routines serve the image too.
  TB47MemAreaSet& AreaSet() { return fAreaSet; }
  const TB47MemAreaSet& AreaSet() const { return fAreaSet; }

private:
  using TLineProc = std::function<void(uint16_t addr, uint8_t recType, const THexDataBuffer& data)>;
  bool WriteMemSegm(const TLineProc& put, int32_t hexRecDataLen, uint32_t endAddr, uint32_t staAddr,
                    bool alignMemSegm, int32_t& errorNo) const;
  bool WriteHexTextWhole(const std::u16string& hexFilePath, const std::string& hexText, int32_t& errorNo,
                         int32_t& ioErrorNo) const;

  uint32_t fLastMemAddr = LastB47MemAddr;
  std::unique_ptr<uint8_t[]> fB47MemBytes; // B47MemSize bytes, on the heap
  uint8_t fB47MemInitByte = 0xFF;
  TB47MemAreaSet fAreaSet;
  bool fCrossSectorBorderAllowed = false;
  bool fExcludereservB47FlashE = true;
  TB47MemOverlap fB47MemOverlap = B47MemNoOverlapping;
  // The reading cursor.
  uint16_t fB47MemAreaNo = 0; // wider than the area numbers, so that moving past 255 ends the reading
  TZentPhysMemTypes fB47MemType = ipmtUnknown;
  uint32_t fB47MemAddr = 0;
  uint32_t fB47MemAreaEndAddr = 0;
};

} // namespace pendlor::analyzer
