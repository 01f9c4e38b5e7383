/*
 * Holds the codes and the class name of each protocol message as constant data, one row per class,
 * so that tests can compare the built classes with a table that does not depend on them. Names are
 * stored as text, so no message header is needed here. UtpMessageTest.cpp reads the rows in two
 * ways: one test checks the list against itself, for duplicates, naming and totals, and another
 * runs each built class against every row. Adding or removing a message therefore means changing
 * this list, the list of built classes and the totals in that test together.
 */
#pragma once

// Every message class of the protocol with its codes, family by family. Not a dispatch table:
// the library has none; the tests walk this list to check the classes that exist against it.

#include <cstdint>

namespace zent::utp::testing {

// One row, filled in declaration order, for example {'p', 0x10, 'P', "UtpPingResponseMessage"}.
// The three codes together identify a message; none of them does so alone. They share one integer
// type, so reordering these members would still compile and would silently swap the codes of every
// row.
struct UtpIndexEntry {
  // Upper and lower case are different types: 'C' 0x60 and 'c' 0x10 are separate families, and so
  // are the 'D' and 'd', 'P' and 'p', 'S' and 's', and 'U' and 'u' rows. A type can also cover
  // several families that differ in version, as 'K' does with 0x10 and 0x12.
  uint8_t type;
  // Compared for equality, not as a minimum: a message with codes 'p', 0x11, 'P' is refused by
  // UtpPingResponseMessage, whose version is 0x10. Printed messages show 0x10 as "1.0", one hex
  // digit on each side of the point. For type 'P' the version alone tells the three rows apart,
  // because each of them has the command '*'.
  uint8_t version;
  // The character also gives the kind of message: lower case for a request, upper case for a
  // response, '*' for a message named as spontaneous or as a transfer, '!' for an error. A
  // response takes the letter of its request, as 'G' answers 'g', but a request need not have one:
  // 'C' 0x60 has 's' and no 'S'. Being unsigned, the value can go straight to std::islower, which
  // must not be given a negative character.
  uint8_t command;
  // Has to equal the text that the class returns from getMessageClassName, letter for letter; the
  // tests compare contents, not pointers. The rows use string literals, so the pointer stays valid
  // for the whole run and nobody frees it. Unusual spellings count too: a test looks up
  // UtpActiveteMovieRequestMessage by exactly this name, and UtpListSupportedMessagesReplyMessage
  // is the one response that does not end in ResponseMessage.
  const char* name;
};

// Being inline, this is one shared array however many sources include the header. Its length comes
// from the initializer, so std::size gives the number of rows, 148, and there is no separate
// constant to maintain. The tests visit all rows without stopping early, so their order does not
// affect the result; keeping them grouped by type and version helps a reader to spot a gap or a
// clash. A repeated name or a repeated set of three codes fails the uniqueness checks.
inline constexpr UtpIndexEntry utpMessageIndex[] = {
    // 'C' 0x60: counting results and categories
    {'C', 0x60, 'c', "UtpGetCategoriesRequestMessage"},
    {'C', 0x60, 'C', "UtpGetCategoriesResponseMessage"},
    {'C', 0x60, 'g', "UtpGetCountingResultRequestMessage"},
    {'C', 0x60, 'G', "UtpGetCountingResultResponseMessage"},
    {'C', 0x60, 'r', "UtpResetCountingResultRequestMessage"},
    {'C', 0x60, 'R', "UtpResetCountingResultResponseMessage"},
    {'C', 0x60, 's', "UtpSetCountingResultRequestMessage"},
    {'C', 0x60, 't', "UtpGetKnownCategoryTypesRequestMessage"},
    {'C', 0x60, 'T', "UtpGetKnownCategoryTypesResponseMessage"},
    {'C', 0x60, 'v', "UtpCheckCategoryAcceptanceRequestMessage"},
    {'C', 0x60, 'V', "UtpCheckCategoryAcceptanceResponseMessage"},
    {'C', 0x60, '*', "UtpSpontaneousCountingResultMessage"},
    // 'D' 0x30: door status
    {'D', 0x30, 'g', "UtpGetDoorStatusRequestMessage"},
    {'D', 0x30, 'G', "UtpGetDoorStatusResponseMessage"},
    {'D', 0x30, 's', "UtpSetDoorStatusRequestMessage"},
    {'D', 0x30, '*', "UtpSpontaneousDoorStatusMessage"},
    // 'D' 0x31: hall sensor
    {'D', 0x31, 'd', "UtpDisableHallSensorRequestMessage"},
    {'D', 0x31, 'e', "UtpEnableHallSensorRequestMessage"},
    {'D', 0x31, 'f', "UtpGetHallSensorFunctionRequestMessage"},
    {'D', 0x31, 'F', "UtpGetHallSensorFunctionResponseMessage"},
    {'D', 0x31, 'g', "UtpGetHallSensorStatusRequestMessage"},
    {'D', 0x31, 'G', "UtpGetHallSensorStatusResponseMessage"},
    {'D', 0x31, 'h', "UtpSetHallSensorFunctionRequestMessage"},
    {'D', 0x31, 'H', "UtpSetHallSensorFunctionResponseMessage"},
    {'D', 0x31, 's', "UtpSetHallSensorStatusRequestMessage"},
    {'D', 0x31, 'S', "UtpSetHallSensorStatusResponseMessage"},
    {'D', 0x31, '*', "UtpSpontaneousHallSensorStatusMessage"},
    // 'F' 0x20: FPGA registers
    {'F', 0x20, 'g', "UtpGetRegistersRequestMessage"},
    {'F', 0x20, 'G', "UtpGetRegistersResponseMessage"},
    {'F', 0x20, 's', "UtpSetRegistersRequestMessage"},
    {'F', 0x20, 'S', "UtpSetRegistersResponseMessage"},
    // 'I' 0x60: sensor information
    {'I', 0x60, 'f', "UtpGetFirmwareFeaturesRequestMessage"},
    {'I', 0x60, 'F', "UtpGetFirmwareFeaturesResponseMessage"},
    {'I', 0x60, 'g', "UtpGetStatusLedModeRequestMessage"},
    {'I', 0x60, 'G', "UtpGetStatusLedModeResponseMessage"},
    {'I', 0x60, 's', "UtpSetStatusLedModeRequestMessage"},
    {'I', 0x60, 'S', "UtpSetStatusLedModeResponseMessage"},
    {'I', 0x60, 'v', "UtpGetSensorRevisionRequestMessage"},
    {'I', 0x60, 'V', "UtpGetSensorRevisionResponseMessage"},
    // 'K' 0x10: configuration parameters, configuration memory, immanent-data lock
    {'K', 0x10, 'a', "UtpActivateRamConfigRequestMessage"},
    {'K', 0x10, 'd', "UtpDescribeParameterRequestMessage"},
    {'K', 0x10, 'D', "UtpDescribeParameterResponseMessage"},
    {'K', 0x10, 'g', "UtpGetConfigFromRamRequestMessage"},
    {'K', 0x10, 'G', "UtpGetConfigFromRamResponseMessage"},
    {'K', 0x10, 'i', "UtpUnlockImmanentDataRequestMessage"},
    {'K', 0x10, 'j', "UtpLockImmanentDataRequestMessage"},
    {'K', 0x10, 'k', "UtpUnlockImmanentDataKeyPuzzleRequestMessage"},
    {'K', 0x10, 'K', "UtpUnlockImmanentDataKeyPuzzleResponseMessage"},
    {'K', 0x10, 'm', "UtpGetParamNameRequestMessage"},
    {'K', 0x10, 'M', "UtpGetParamNameResponseMessage"},
    {'K', 0x10, 'n', "UtpGetGroupNameRequestMessage"},
    {'K', 0x10, 'N', "UtpGetGroupNameResponseMessage"},
    {'K', 0x10, 'o', "UtpGetConfigGroupsRequestMessage"},
    {'K', 0x10, 'O', "UtpGetConfigGroupsResponseMessage"},
    {'K', 0x10, 'p', "UtpGetConfigGroupParamsRequestMessage"},
    {'K', 0x10, 'P', "UtpGetConfigGroupParamsResponseMessage"},
    {'K', 0x10, 'r', "UtpConfigFromFlashToRamRequestMessage"},
    {'K', 0x10, 's', "UtpSetConfigToRamRequestMessage"},
    {'K', 0x10, 'S', "UtpSetConfigToRamResponseMessage"},
    {'K', 0x10, 'w', "UtpConfigFromRamToFlashRequestMessage"},
    // 'K' 0x12: group parameters
    {'K', 0x12, 'd', "UtpDescribeGroupParametersRequestMessage"},
    {'K', 0x12, 'D', "UtpDescribeGroupParametersResponseMessage"},
    {'K', 0x12, 'g', "UtpGetGroupConfigFromRamRequestMessage"},
    {'K', 0x12, 'G', "UtpGetGroupConfigFromRamResponseMessage"},
    // 'L' 0x30: event log
    {'L', 0x30, 'e', "UtpDeleteAllLogEntriesRequestMessage"},
    {'L', 0x30, 'E', "UtpDeleteAllLogEntriesResponseMessage"},
    {'L', 0x30, 'r', "UtpGetLogEntriesRequestMessage"},
    {'L', 0x30, 'R', "UtpGetLogEntriesResponseMessage"},
    {'L', 0x30, '!', "UtpLoggerErrorMessage"},
    // 'M' 0x20: memory
    {'M', 0x20, 'e', "UtpEraseMemoryRequestMessage"},
    {'M', 0x20, 'r', "UtpReadMemoryRequestMessage"},
    {'M', 0x20, 'R', "UtpReadMemoryResponseMessage"},
    {'M', 0x20, 'w', "UtpWriteMemoryRequestMessage"},
    // 'M' 0x30: firmware images
    {'M', 0x30, 'e', "UtpEraseFirmwareRequestMessage"},
    {'M', 0x30, 'E', "UtpEraseFirmwareResponseMessage"},
    {'M', 0x30, 'r', "UtpReadFirmwareRequestMessage"},
    {'M', 0x30, 'R', "UtpReadFirmwareResponseMessage"},
    {'M', 0x30, 's', "UtpSwitchFirmwareRequestMessage"},
    {'M', 0x30, 'S', "UtpSwitchFirmwareResponseMessage"},
    {'M', 0x30, 'w', "UtpWriteFirmwareRequestMessage"},
    {'M', 0x30, 'W', "UtpWriteFirmwareResponseMessage"},
    // 'P' 0x30: sub-picture transfer
    {'P', 0x30, '*', "UtpSingleSubPictureTransferMessage"},
    // 'P' 0x31: short single sub-picture transfer
    {'P', 0x31, '*', "UtpShortSingleSubPictureTransferMessage"},
    // 'P' 0x32: short double sub-picture transfer
    {'P', 0x32, '*', "UtpShortDoubleSubPictureTransferMessage"},
    // 'R' 0x20: DSP registers
    {'R', 0x20, 'g', "UtpGetDspRegistersRequestMessage"},
    {'R', 0x20, 'G', "UtpGetDspRegistersResponseMessage"},
    // 'S' 0x30: sensor status
    {'S', 0x30, 'g', "UtpGetSensorStatusRequestMessage"},
    {'S', 0x30, 'G', "UtpGetSensorStatusResponseMessage"},
    {'S', 0x30, 'r', "UtpResetSensorStatusRequestMessage"},
    {'S', 0x30, 'R', "UtpResetSensorStatusResponseMessage"},
    // 'S' 0x31: function-area status
    {'S', 0x31, 'g', "UtpGetFunctionAreaStatusRequestMessage"},
    {'S', 0x31, 'G', "UtpGetFunctionAreaStatusResponseMessage"},
    // 'T' 0x20: operation time counters
    {'T', 0x20, 'r', "UtpGetOperationTimeCounterRequestMessage"},
    {'T', 0x20, 'R', "UtpGetOperationTimeCounterResponseMessage"},
    {'T', 0x20, '!', "UtpOperationTimeCounterErrorMessage"},
    // 'U' 0x20: working mode, counting start and stop
    {'U', 0x20, 'a', "UtpStartCountingBroadcastRequestMessage"},
    {'U', 0x20, 'd', "UtpStopCountingRequestMessage"},
    {'U', 0x20, 'e', "UtpStartCountingRequestMessage"},
    {'U', 0x20, 'g', "UtpGetWorkingModeRequestMessage"},
    {'U', 0x20, 'G', "UtpGetWorkingModeResponseMessage"},
    {'U', 0x20, 'l', "UtpStopCountingBroadcastRequestMessage"},
    {'U', 0x20, 's', "UtpSetWorkingModeRequestMessage"},
    {'U', 0x20, 'S', "UtpSetWorkingModeResponseMessage"},
    {'U', 0x20, '*', "UtpSpontaneousWorkingModeMessage"},
    // 'W' 0x10: DSP reset and update errors
    {'W', 0x10, 'r', "UtpUpdateResetDspRequestMessage"},
    {'W', 0x10, 'R', "UtpUpdateResetDspResponseMessage"},
    {'W', 0x10, '!', "UtpUpdateErrorMessage"},
    // 'W' 0x20: downloading update
    {'W', 0x20, 'f', "UtpUpdateFinalizeUpdateRequestMessage"},
    {'W', 0x20, 'F', "UtpUpdateFinalizeUpdateResponseMessage"},
    {'W', 0x20, 'g', "UtpUpdateGetUpdateHistoryRequestMessage"},
    {'W', 0x20, 'G', "UtpUpdateGetUpdateHistoryResponseMessage"},
    {'W', 0x20, 'i', "UtpUpdateInstallUpdateRequestMessage"},
    {'W', 0x20, 'I', "UtpUpdateInstallUpdateResponseMessage"},
    {'W', 0x20, 's', "UtpUpdateRetrieveUpdateStateRequestMessage"},
    {'W', 0x20, 'S', "UtpUpdateRetrieveUpdateStateResponseMessage"},
    // 'Y' 0x20: installation mode, single pictures, test-ride mode, exposure control
    {'Y', 0x20, 'd', "UtpDisableInstallationModeRequestMessage"},
    {'Y', 0x20, 'e', "UtpEnableInstallationModeRequestMessage"},
    {'Y', 0x20, 'l', "UtpEnableTestrideModeRequestMessage"},
    {'Y', 0x20, 'm', "UtpDisableTestrideModeRequestMessage"},
    {'Y', 0x20, 's', "UtpSinglePictureRequestMessage"},
    {'Y', 0x20, 'S', "UtpSinglePictureResponseMessage"},
    {'Y', 0x20, 'x', "UtpEnableExposureControlRequestMessage"},
    {'Y', 0x20, 'y', "UtpDisableExposureControlRequestMessage"},
    // 'Y' 0x21: debug data sources
    {'Y', 0x21, 'l', "UtpDataSourceListRequestMessage"},
    {'Y', 0x21, 'L', "UtpDataSourceListResponseMessage"},
    {'Y', 0x21, 's', "UtpSelectDataSourcesRequestMessage"},
    {'Y', 0x21, 'S', "UtpSelectDataSourcesResponseMessage"},
    {'Y', 0x21, '*', "UtpSensorDataTransferMessage"},
    // 'c' 0x10: broadcast and capture
    {'c', 0x10, 'b', "UtpBroadcastRequestMessage"},
    {'c', 0x10, 'g', "UtpGetCaptureRequestMessage"},
    {'c', 0x10, 'G', "UtpGetCaptureResponseMessage"},
    {'c', 0x10, 'r', "UtpReleaseCaptureRequestMessage"},
    {'c', 0x10, 's', "UtpSetCaptureRequestMessage"},
    // 'd' 0x10: communication test
    {'d', 0x10, 'p', "UtpCommunicationTestRequestMessage"},
    {'d', 0x10, 'P', "UtpCommunicationTestResponseMessage"},
    {'d', 0x10, 'r', "UtpResetCommunicationTestCounterRequestMessage"},
    // 'p' 0x10: ping
    {'p', 0x10, 'n', "UtpPingNeighbourRequestMessage"},
    {'p', 0x10, 'N', "UtpPingNeighbourResponseMessage"},
    {'p', 0x10, 'p', "UtpPingRequestMessage"},
    {'p', 0x10, 'P', "UtpPingResponseMessage"},
    // 's' 0x10: movie upload
    {'s', 0x10, 'a', "UtpActiveteMovieRequestMessage"},
    {'s', 0x10, 'p', "UtpPrepareUploadRequestMessage"},
    {'s', 0x10, 'P', "UtpPrepareUploadResponseMessage"},
    {'s', 0x10, 'u', "UtpPictureUploadRequestMessage"},
    // 'u' 0x10: message support
    {'u', 0x10, 'l', "UtpListSupportedMessagesRequestMessage"},
    {'u', 0x10, 'L', "UtpListSupportedMessagesReplyMessage"},
    {'u', 0x10, 's', "UtpCheckMessageSupportRequestMessage"},
    {'u', 0x10, 'S', "UtpCheckMessageSupportResponseMessage"},
};

} // namespace zent::utp::testing
