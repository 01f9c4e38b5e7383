#pragma once

// Reader of chunk files. reset opens a file, checks its frame (start chunk, stop chunk,
// directory counts), restores the directory's positions, decodes the source, channel and
// group records and finds every group's cycles; the rest is read chunk by chunk on demand.
// Files are outside input: every count and size is checked against the bytes there are.
// Not locked: one thread uses a reader at a time.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "vantel/signalfiles/ArrayList.h"
#include "vantel/signalfiles/ChunkDecoder.h"
#include "vantel/signalfiles/ChunkRecords.h"
#include "vantel/signalfiles/CycleDecoder.h"

namespace zent::legacy {

class FileDecoder {
public:
  // Text buffers of the records and of every text read.
  static constexpr int textCapacity = 1000;
  static constexpr int maxGroupChannels = 256;

  FileDecoder();
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;
  virtual ~FileDecoder();

  // Closes the current file; null: true. Otherwise opens and loads the file; a file whose
  // last bytes are no stop chunk opens with its complete chunks, as incomplete.
  [[nodiscard]] bool reset(const char* path);
  bool close();

  // n bytes at the stream's position, or at position.
  [[nodiscard]] bool readData(void* target, int n);
  [[nodiscard]] bool readDataAt(long long position, void* target, int n);
  // The chunk at the file position: header, then at most min(limit, 65536) payload bytes into
  // window (65536 bytes); the file position moves to the next chunk. False for a bad magic or
  // a chunk that does not fit into the file.
  [[nodiscard]] bool readChunk(CHUNK_HEADER* header, void*& window);
  [[nodiscard]] bool readChunk(CHUNK_HEADER* header, void*& window, int limit);
  [[nodiscard]] bool readChunk(CHUNK_HEADER* header, char*& window);
  [[nodiscard]] bool readChunk(CHUNK_HEADER* header, char*& window, int limit);
  [[nodiscard]] bool readChunkAtPosition(long long position, CHUNK_HEADER* header, void*& window);
  [[nodiscard]] bool readChunkAtPosition(long long position, CHUNK_HEADER* header, void*& window, int limit);
  [[nodiscard]] bool readChunkAtPosition(long long position, CHUNK_HEADER* header, char*& window);
  [[nodiscard]] bool readChunkAtPosition(long long position, CHUNK_HEADER* header, char*& window, int limit);

  // A file without its stop chunk, as a writer that was killed leaves it: its complete
  // chunks were found by walking them from the start, and count as its directory.
  bool isIncomplete() const { return incomplete; }
  int getTotalChunkCount() const { return totalChunkCount; }
  bool hasDirectory() const { return !directory.empty(); }
  int getChunkCount(int type) const;
  [[nodiscard]] bool getDirEntries(int type, long long* out) const;
  [[nodiscard]] bool getDirTypeCount(int* out) const;
  [[nodiscard]] bool getDirType(int index, int* out) const;
  long long getFilePosition() const { return static_cast<long long>(filePosition); }
  uint64_t getFileSize() const { return fileSize; }
  ChunkDecoder* getChunkDecoder() { return chunkDecoder.get(); }

  // File information: the first chunk of the type. Buffers hold 1000 bytes; the locale 4.
  [[nodiscard]] bool decodeFilename(char* name);
  [[nodiscard]] bool decodeCopyright(char* text);
  [[nodiscard]] bool decodeSoftwareInfo(char* name, char* version);
  [[nodiscard]] bool decodeUserInfo(char* loginName, char* userName);
  [[nodiscard]] bool decodeSystemInfo(char* name, char* version, char* locale, char* computer);
  [[nodiscard]] bool decodeTimeAndPlaceInfo(long long* time, char* place);
  [[nodiscard]] bool decodeContentInfo(char* text);
  [[nodiscard]] bool decodeVerbalComments(char* text);

  // Indexed chunks, from 0 in directory order. data receives size bytes; *size on entry is
  // the room of data.
  int getDebugCount() const;
  [[nodiscard]] bool decodeDebugMessage(int index, long long* first, int* second, char* text, short* size, char* data);
  int getSourceInfoCount() const;
  int getChannelInfoCount() const;
  int getGroupInfoCount() const;
  // Texts into the record's 1000-byte buffers; a source's extra data is allocated when null;
  // a group's entries take the stored count, at most 256.
  [[nodiscard]] bool decodeSourceInfo(int index, SOURCE_INFO* record);
  [[nodiscard]] bool decodeChannelInfo(int index, CHANNEL_INFO* record);
  [[nodiscard]] bool decodeGroupInfo(int index, GROUP_INFO* record);
  // The records decoded at opening, by number from 1; null out of range.
  const SOURCE_INFO* getSourceInfo(int number) const;
  const CHANNEL_INFO* getChannelInfo(int number) const;
  const GROUP_INFO* getGroupInfo(int number) const;

  int getSourcePropertyCount() const;
  [[nodiscard]] bool getSourcePropertyInfo(int index, PROPERTY_INFO* record);
  int getChannelPropertyCount() const;
  [[nodiscard]] bool getChannelPropertyInfo(int index, PROPERTY_INFO* record);
  int getGroupPropertyCount() const;
  [[nodiscard]] bool getGroupPropertyInfo(int index, PROPERTY_INFO* record);
  int getEmbeddedDataCount() const;
  [[nodiscard]] bool getEmbeddedData(int index, EMBEDDED_DATA* record);
  int getEmbeddedFileCount() const;
  [[nodiscard]] bool getEmbeddedFileInfo(int index, _EMBEDDED_FILE* record);
  [[nodiscard]] bool getEmbeddedFile(int index, _EMBEDDED_FILE* record);
  int getEmbeddedCompressedFileCount() const;
  [[nodiscard]] bool getEmbeddedCompressedFileInfo(int index, _EMBEDDED_FILE* record, unsigned char& flag);
  [[nodiscard]] bool getEmbeddedCompressedFile(int index, _EMBEDDED_FILE* record);

  // Cycles of a group (from 1), numbered from 0 in file order.
  int getCycleCount(int group) const;
  int getCycleSize(int group) const;
  long long getCyclePos(int group, int index) const;
  // The type in the chunk header at position; -1 when there is none.
  int determineChunkType(long long position);
  [[nodiscard]] bool decodeNextCycle(int group, int* imageNumber, long long* time, unsigned char* cycle);
  // The whole cycle with index, decoded from the nearest full cycle at or before it.
  [[nodiscard]] bool getFullyDecodedCycle(int group, int index, int* imageNumber, long long* time, void* cycle);
  [[nodiscard]] bool decodeFullCycle(long long position, int* imageNumber, long long* time, int size,
                                     unsigned char* cycle);
  // values receives the rest of the payload, at most maxValues bytes (the group's cycle size).
  [[nodiscard]] bool decodeDeltaCycle(long long position, int* imageNumber, long long* time, int maskSize,
                                      unsigned char* mask, unsigned char* values, int maxValues, int* valuesSize);
  // The time of the cycle at position; -1 when it cannot be read.
  long long readTimestampForChunk(long long position);
  long long getMinimumTimestamp(int group);
  long long getMaximumTimestamp(int group);
  // The position of the cycle whose time is nearest; the earlier on a tie. -1 (found -1) for a
  // group out of range or without cycles.
  long long getNearestCyclePos(int group, long long time, long long* foundTime, int* foundIndex);

protected:
  // Resets the chunk decoder to the index-th chunk of the type; false without that chunk.
  bool seekChunk(uint32_t type, int index);

private:
  struct DirectoryType {
    uint32_t type;
    std::vector<uint64_t> positions;
  };
  struct OwnedSource {
    SOURCE_INFO info{};
    char texts[3][textCapacity]{};
    std::unique_ptr<unsigned char[]> extra;
  };
  struct OwnedChannel {
    CHANNEL_INFO info{};
    char name[textCapacity]{};
  };
  struct OwnedGroup {
    GROUP_INFO info{};
    char name[textCapacity]{};
    GROUP_CHANNEL entries[maxGroupChannels]{};
  };

  static constexpr uint64_t noPosition = ~uint64_t(0);

  bool load(const char* path);
  bool endsWithStopChunk();
  void walkCompleteChunks();
  // Strictly increasing after `after` (noPosition: any start), each a chunk header in the file.
  bool positionsUsable(const std::vector<uint64_t>& positions, uint64_t after) const;
  bool loadDirectory(uint64_t stopPosition, int32_t backlink);
  bool loadCyclePositions();
  bool readGroupDirectories();
  bool scanCyclePositions();
  bool recordsUsable() const;
  const DirectoryType* findType(uint32_t type) const;
  bool readText(char* target);
  // Data of a stored size into the record's buffer, allocated when null (room on entry else).
  bool readData(void*& data, int32_t& size, int32_t storedSize);
  bool readProperty(uint32_t type, int index, PROPERTY_INFO* record);
  bool readEmbeddedFileInfo(uint32_t type, int index, _EMBEDDED_FILE* record, unsigned char* flag);
  bool inGroupRange(int group) const { return group >= 1 && group <= static_cast<int>(groups.size()); }

  struct Closer {
    void operator()(FILE* file) const;
  };
  std::unique_ptr<FILE, Closer> file;
  uint64_t fileSize = 0;
  int totalChunkCount = 0;
  bool incomplete = false;
  std::unique_ptr<ChunkDecoder> chunkDecoder;
  std::vector<DirectoryType> directory;
  uint64_t filePosition = 0;
  ArrayList<std::unique_ptr<OwnedSource>> sources{10};
  ArrayList<std::unique_ptr<OwnedChannel>> channels{100};
  ArrayList<std::unique_ptr<OwnedGroup>> groups{5};
  ArrayList<std::unique_ptr<CycleDecoder>> cycleDecoders{5};
  ArrayList<ArrayList<uint64_t>> cyclePositions{5};
};

} // namespace zent::legacy
