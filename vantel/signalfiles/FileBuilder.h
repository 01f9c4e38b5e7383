#pragma once

// Writer of chunk files. A builder either owns its file or depends on another builder's
// (openOnExisting) and forwards every write there, so that several writers fill one file.
// Every operation holds the builder's mutex; a dependent takes its owner's second.
// Results are true on success; nothing is thrown but the mutex's errors.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vantel/runtime/Mutex.h"
#include "vantel/signalfiles/ArrayList.h"
#include "vantel/signalfiles/ChunkBuilder.h"
#include "vantel/signalfiles/ChunkOutput.h"
#include "vantel/signalfiles/ChunkRecords.h"
#include "vantel/signalfiles/CycleProcessor.h"
#include "vantel/signalfiles/DirBuilder.h"

namespace zent::legacy {

class FileDecoder;

// Chooses the chunks of a copy: type, payload size, payload; true keeps the chunk.
using ChunkFilter = bool (*)(int type, int payloadSize, const void* payload);

// The text after the last "/" or "\", or the whole path.
std::string getBasename(const std::string& path);

class FileBuilder {
public:
  FileBuilder();
  FileBuilder(const FileBuilder&) = delete;
  FileBuilder& operator=(const FileBuilder&) = delete;
  virtual ~FileBuilder();

  // Creates the file and writes the leading chunks: start, checksum, file name, copyright,
  // software and user info, and with automatic info the system info and (with a place) the
  // time and place. Texts other than place must not be null; a null user name stands for
  // the login name.
  [[nodiscard]] bool open(const char* path, short firstFormat, short secondFormat, bool withDirectory,
                          const char* softwareName, const char* softwareVersion, const char* userName,
                          const char* place);
  // The same on an output of the caller's; path gives only the file-name chunk.
  [[nodiscard]] bool open(std::unique_ptr<ChunkOutput> output, const char* path, short firstFormat,
                          short secondFormat, bool withDirectory, const char* softwareName,
                          const char* softwareVersion, const char* userName, const char* place);
  [[nodiscard]] bool openOnExisting(FileBuilder* owner);
  // Creates path and copies the chunks of an open reader in file order, without its directory
  // and stop chunk, those the filter (when given) keeps. Closing writes a new directory (when
  // the source had one), the stop chunk and the checksum into the copied checksum chunk.
  [[nodiscard]] bool openAsCopy(const char* path, FileDecoder* source, ChunkFilter filter);
  [[nodiscard]] bool openAsCopy(std::unique_ptr<ChunkOutput> output, FileDecoder* source, ChunkFilter filter);
  bool close() { return closeFile(true); }
  // Closes the dependents, writes group directories, directory, stop chunk and checksum, and
  // closes the file. False when any write of the file failed, also an earlier one.
  bool closeFile(bool unregister);
  bool isOpen();
  // The next open writes no login name, system info, time or place.
  void disableAutomaticInfo();
  // The copyright text of the files this builder opens, as UTF-8 and as Latin-1; open writes
  // the form that matches the UTF-8 switch.
  void setCopyright(const std::string& utf8Text, const std::string& latin1Text);

  // Opens by name: with the UTF-8 switch on the name must be whole UTF-8; without it the name
  // is ANSI text (CP1252) and opens the file of its UTF-8 form, so that one name names one
  // file whichever way the switch stands.
  static FILE* fileOpen(const char* path, const char* mode);

  // Typed chunks. On a closed builder each returns true and writes nothing.
  [[nodiscard]] bool writeStartChunk(short firstFormat, short secondFormat);
  [[nodiscard]] bool writeChecksumChunk();
  [[nodiscard]] bool writeFilename(const char* name);
  [[nodiscard]] bool writeCopyright(const char* text);
  [[nodiscard]] bool writeSoftwareInfo(const char* name, const char* version);
  [[nodiscard]] bool writeUserInfo(const char* loginName, const char* userName);
  [[nodiscard]] bool writeSystemInfo(const char* name, const char* version, const char* locale, const char* computer);
  [[nodiscard]] bool writeTimeAndPlaceInfo(long long time, const char* place);
  [[nodiscard]] bool writeContentInfo(const char* text);
  // The record's index must be the next of its kind; a group's channels must be written.
  [[nodiscard]] bool writeSourceInfo(const SOURCE_INFO* record);
  [[nodiscard]] bool writeChannelInfo(const CHANNEL_INFO* record);
  [[nodiscard]] bool writeGroupInfo(const GROUP_INFO* record);
  [[nodiscard]] bool writeVerbalComments(const char* text);
  [[nodiscard]] bool writeSourceProperty(int first, int second, int third, const char* text, int size, const void* data);
  [[nodiscard]] bool writeChannelProperty(int first, int second, int third, const char* text, int size,
                                          const void* data);
  [[nodiscard]] bool writeGroupProperty(int first, int second, int third, const char* text, int size, const void* data);
  // One cycle of the group (its cycle size in bytes), full or delta as its encoder chooses.
  [[nodiscard]] bool writeCycle(int group, int imageNumber, long long time, unsigned char* cycle);
  [[nodiscard]] bool writeFullCycle(int group, int imageNumber, long long time, unsigned char* cycle, int size);
  [[nodiscard]] bool writeDeltaCycle(int group, int imageNumber, long long time, unsigned char* mask, int maskSize,
                                     unsigned char* values, int valuesSize);
  [[nodiscard]] bool writeDebugMessage(long long first, int second, const char* text, short size, const char* data);
  [[nodiscard]] bool writeEmbeddedData(const char* first, const char* second, int size, const void* data);
  [[nodiscard]] bool writeEmbeddedFile(const char* fileName, const char* second, const char* third, long long fileTime,
                                       long long secondValue, long long thirdValue, int fourthValue, int size,
                                       const void* data);
  [[nodiscard]] bool writeEmbeddedCompressedFile(const char* fileName, const char* second, const char* third,
                                                 long long fileTime, long long secondValue, long long thirdValue,
                                                 int fourthValue, unsigned char flag, int size, const void* data);
  [[nodiscard]] bool writeGroupDirChunk(int group);
  [[nodiscard]] bool writeDirectoryChunk();
  [[nodiscard]] bool writeStopChunk();
  void setMaxDeltaCycles(int group, int max);

  // Chunk plumbing: a complete chunk whose header gives its size; the backlink is set here.
  [[nodiscard]] bool addChunk(void* chunk, unsigned int size);
  [[nodiscard]] bool addChunkFromExternalBuilder(ChunkBuilder* builder);
  [[nodiscard]] bool addChunkFromInternalBuilder();
  ChunkBuilder* getChunkBuilder() { return chunkBuilder.get(); }

  int getSourceCount();
  int getChannelCount();
  int getGroupCount();
  // The record with this number (from 1), or null.
  const SOURCE_INFO* getSourceInfo(int index);
  const CHANNEL_INFO* getChannelInfo(int index);
  const GROUP_INFO* getGroupInfo(int index);

  [[nodiscard]] bool finalizeChecksumChunks();
  // False while the file closes or is closed.
  [[nodiscard]] bool registerDependentBuilder(FileBuilder* dependent);
  void unregisterDependentBuilder(FileBuilder* dependent);
  void disconnectAllDependentBuilders();

protected:
  // For builders of a content kind, whose writes hold the same mutex and pass the same gates.
  synchronization::Mutex& getMutex() { return mutex; }
  bool isClosed() const { return closed; }
  bool isDependent() const { return dependent; }

private:
  bool openOutput(std::unique_ptr<ChunkOutput> newOutput, const char* path, short firstFormat, short secondFormat,
                  const char* softwareName, const char* softwareVersion, const char* userName, const char* place);
  bool copyChunks(FileDecoder& source, ChunkFilter filter);
  bool writeLeadingChunks(const char* path, short firstFormat, short secondFormat, const char* softwareName,
                          const char* softwareVersion, const char* userName, const char* place);
  bool writeProperty(uint32_t type, int first, int second, int third, const char* text, int size, const void* data);
  bool writeCycleChunk(uint32_t type, int group, int imageNumber, long long time, const unsigned char* first,
                       int firstSize, const unsigned char* second, int secondSize);
  bool groupLayoutUsable(const GROUP_INFO& record);
  // Sets the backlink and writes the whole chunk at the end of the file.
  bool appendChunk(unsigned char* bytes, uint32_t size, uint32_t type);
  // The own chunk builder, reset to the type.
  ChunkBuilder& begin(uint32_t type);
  bool forwarding() const { return dependent && owner; }
  // May the chunk adders and the closing chunks run: not closed, or closing.
  bool writable() const { return !closed || closing; }

  std::unique_ptr<ChunkOutput> output;
  std::unique_ptr<DirBuilder> dirBuilder;
  std::unique_ptr<ChunkBuilder> chunkBuilder;
  FileBuilder* owner = nullptr;
  uint64_t endPosition = 0;
  uint64_t lastChunkPosition = 0;
  uint64_t checksumPosition = 0;
  bool withDirectory = false;
  synchronization::Mutex mutex;
  ArrayList<SOURCE_INFO> sources{10};
  ArrayList<CHANNEL_INFO> channels{100};
  ArrayList<GROUP_INFO> groups{5};
  ArrayList<std::unique_ptr<CycleProcessor>> encoders{5};
  ArrayList<ArrayList<uint64_t>> cyclePositions{5};
  bool automaticInfoOff = false;
  ArrayList<FileBuilder*> dependents{10};
  bool dependent = false;
  bool closed = false;
  bool closing = false;
  bool writeFailed = false;  // some write of the file failed; closing reports it
  std::string copyrightUtf8;
  std::string copyrightLatin1;
};

} // namespace zent::legacy
