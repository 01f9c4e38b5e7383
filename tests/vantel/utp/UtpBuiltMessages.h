/*
 * Turns the set of typed message classes into compile-time lists that a generic visitor can walk.
 * Each family is a MessageList, Joined flattens the families into the single list BuiltMessages,
 * and forEachField goes one level deeper, over the field indexes of one class. A typical walk
 * calls BuiltMessages::forEach with a visitor, which may call forEachField for the class it was
 * given. Only types and indexes are passed, so no message is constructed here. A family list that
 * is not also named in BuiltMessages compiles but is left out of such a walk.
 */
#pragma once

// The typed message classes that exist, family by family, for the tests and the payload
// fuzzer that walk all of them. A new family adds its header and one list here.

#include <cstddef>
#include <utility>

#include "vantel/utp/UtpCaptureMessages.h"
#include "vantel/utp/UtpCommunicationTestMessages.h"
#include "vantel/utp/UtpConfigMessages.h"
#include "vantel/utp/UtpCountingMessages.h"
#include "vantel/utp/UtpDataSourceMessages.h"
#include "vantel/utp/UtpDoorStatusMessages.h"
#include "vantel/utp/UtpDspRegisterMessages.h"
#include "vantel/utp/UtpDspResetMessages.h"
#include "vantel/utp/UtpErrorMessages.h"
#include "vantel/utp/UtpExposureControlMessages.h"
#include "vantel/utp/UtpFirmwareImageMessages.h"
#include "vantel/utp/UtpFpgaRegisterMessages.h"
#include "vantel/utp/UtpFunctionAreaStatusMessages.h"
#include "vantel/utp/UtpHallSensorMessages.h"
#include "vantel/utp/UtpInstallationModeMessages.h"
#include "vantel/utp/UtpLoggerMessages.h"
#include "vantel/utp/UtpMemoryMessages.h"
#include "vantel/utp/UtpMessageSupportMessages.h"
#include "vantel/utp/UtpMovieUploadMessages.h"
#include "vantel/utp/UtpOperationTimeMessages.h"
#include "vantel/utp/UtpPictureTransferMessages.h"
#include "vantel/utp/UtpPingMessages.h"
#include "vantel/utp/UtpSensorInformationMessages.h"
#include "vantel/utp/UtpSensorStatusMessages.h"
#include "vantel/utp/UtpUpdateMessages.h"
#include "vantel/utp/UtpWorkingModeMessages.h"

namespace zent::utp::testing {

// Holds its classes purely as template arguments and has no data of its own. The visitor needs a
// call operator that is a template over the class and takes no arguments; a lambda written as
// []<typename C>() { ... } fits. The same visitor object serves every call, so it can count or
// collect across the list, and one passed as an lvalue keeps its state for the caller afterwards.
// For an empty list the fold over the comma operator is valid and calls nothing.
template <typename... M>
struct MessageList {
  // The number of classes, not of bytes: 4 for PingFamily and 1 for DspResetFamily. A class listed
  // twice counts twice and is visited twice, since nothing here removes duplicates.
  static constexpr std::size_t size = sizeof...(M);
  // Calls visit.template operator()<C>() for every class C of the list, in order.
  template <typename Visit>
  static void forEach(Visit&& visit) {
    (visit.template operator()<M>(), ...);
  }
};

// Declared without a body on purpose of the two specializations below, which cover one list and
// two or more. Anything else, such as no arguments at all or a bare message class in place of a
// list, ends at this incomplete type, so asking for ::type is a compile error and not a silently
// shorter list.
template <typename... Lists>
struct Joined;
// The end of the recursion: a single list is already flat and becomes the result. Every longer
// join inherits its type member from this case, so without it no join would ever yield a list.
template <typename... M>
struct Joined<MessageList<M...>> {
  using type = MessageList<M...>;
};
// Merges the first two lists and inherits from the join of the result with the rest, so each step
// has one argument fewer. Joined<PingFamily, CaptureFamily, DspResetFamily> first becomes a list
// of 4 + 5 = 9 classes with one list left, then a list of 10, which the single-list case returns.
// The compiler can tell the packs A and B apart because each is enclosed in its own MessageList.
// Order is kept, so BuiltMessages is walked in the order of its arguments, which is not the order
// in which the families are defined above.
template <typename... A, typename... B, typename... Rest>
struct Joined<MessageList<A...>, MessageList<B...>, Rest...> : Joined<MessageList<A..., B...>, Rest...> {};

using PingFamily = MessageList<UtpPingRequestMessage, UtpPingResponseMessage, UtpPingNeighbourRequestMessage,
                               UtpPingNeighbourResponseMessage>;
using CaptureFamily = MessageList<UtpBroadcastRequestMessage, UtpGetCaptureRequestMessage,
                                  UtpGetCaptureResponseMessage, UtpSetCaptureRequestMessage,
                                  UtpReleaseCaptureRequestMessage>;
using WorkingModeFamily =
    MessageList<UtpGetWorkingModeRequestMessage, UtpGetWorkingModeResponseMessage, UtpSetWorkingModeRequestMessage,
                UtpSetWorkingModeResponseMessage, UtpSpontaneousWorkingModeMessage, UtpStartCountingRequestMessage,
                UtpStopCountingRequestMessage, UtpStartCountingBroadcastRequestMessage,
                UtpStopCountingBroadcastRequestMessage>;
using MessageSupportFamily =
    MessageList<UtpCheckMessageSupportRequestMessage, UtpCheckMessageSupportResponseMessage,
                UtpListSupportedMessagesRequestMessage, UtpListSupportedMessagesReplyMessage>;
using ConfigFamily =
    MessageList<UtpGetParamNameRequestMessage, UtpGetParamNameResponseMessage, UtpDescribeParameterRequestMessage,
                UtpDescribeParameterResponseMessage, UtpGetGroupNameRequestMessage, UtpGetGroupNameResponseMessage,
                UtpSetConfigToRamRequestMessage, UtpSetConfigToRamResponseMessage, UtpGetConfigFromRamRequestMessage,
                UtpGetConfigFromRamResponseMessage, UtpLockImmanentDataRequestMessage,
                UtpUnlockImmanentDataKeyPuzzleRequestMessage, UtpUnlockImmanentDataKeyPuzzleResponseMessage,
                UtpUnlockImmanentDataRequestMessage, UtpActivateRamConfigRequestMessage,
                UtpConfigFromFlashToRamRequestMessage, UtpConfigFromRamToFlashRequestMessage,
                UtpGetConfigGroupsRequestMessage, UtpGetConfigGroupsResponseMessage,
                UtpGetConfigGroupParamsRequestMessage, UtpGetConfigGroupParamsResponseMessage,
                UtpDescribeGroupParametersRequestMessage, UtpDescribeGroupParametersResponseMessage,
                UtpGetGroupConfigFromRamRequestMessage, UtpGetGroupConfigFromRamResponseMessage>;
using DspResetFamily = MessageList<UtpUpdateResetDspRequestMessage>;
using SensorInformationFamily =
    MessageList<UtpSetStatusLedModeRequestMessage, UtpSetStatusLedModeResponseMessage,
                UtpGetStatusLedModeRequestMessage, UtpGetStatusLedModeResponseMessage,
                UtpGetSensorRevisionRequestMessage, UtpGetSensorRevisionResponseMessage,
                UtpGetFirmwareFeaturesRequestMessage, UtpGetFirmwareFeaturesResponseMessage>;
using ExposureControlFamily =
    MessageList<UtpEnableExposureControlRequestMessage, UtpDisableExposureControlRequestMessage>;
using CommunicationTestFamily =
    MessageList<UtpCommunicationTestRequestMessage, UtpCommunicationTestResponseMessage,
                UtpResetCommunicationTestCounterRequestMessage>;
using DspRegisterFamily = MessageList<UtpGetDspRegistersRequestMessage, UtpGetDspRegistersResponseMessage>;
using FpgaRegisterFamily = MessageList<UtpGetRegistersRequestMessage, UtpGetRegistersResponseMessage,
                                       UtpSetRegistersRequestMessage, UtpSetRegistersResponseMessage>;
using MovieUploadFamily = MessageList<UtpPrepareUploadRequestMessage, UtpPrepareUploadResponseMessage,
                                      UtpPictureUploadRequestMessage, UtpActiveteMovieRequestMessage>;
using DoorStatusFamily = MessageList<UtpSpontaneousDoorStatusMessage, UtpSetDoorStatusRequestMessage,
                                     UtpGetDoorStatusRequestMessage, UtpGetDoorStatusResponseMessage>;
using HallSensorFamily =
    MessageList<UtpSpontaneousHallSensorStatusMessage, UtpSetHallSensorStatusRequestMessage,
                UtpSetHallSensorStatusResponseMessage, UtpGetHallSensorStatusRequestMessage,
                UtpGetHallSensorStatusResponseMessage, UtpEnableHallSensorRequestMessage,
                UtpDisableHallSensorRequestMessage, UtpGetHallSensorFunctionRequestMessage,
                UtpGetHallSensorFunctionResponseMessage, UtpSetHallSensorFunctionRequestMessage,
                UtpSetHallSensorFunctionResponseMessage>;
using CountingFamily =
    MessageList<UtpSpontaneousCountingResultMessage, UtpSetCountingResultRequestMessage,
                UtpResetCountingResultRequestMessage, UtpResetCountingResultResponseMessage,
                UtpGetCountingResultRequestMessage, UtpGetCountingResultResponseMessage,
                UtpCheckCategoryAcceptanceRequestMessage, UtpCheckCategoryAcceptanceResponseMessage,
                UtpGetCategoriesRequestMessage, UtpGetCategoriesResponseMessage,
                UtpGetKnownCategoryTypesRequestMessage, UtpGetKnownCategoryTypesResponseMessage>;
using SensorStatusFamily = MessageList<UtpGetSensorStatusRequestMessage, UtpGetSensorStatusResponseMessage,
                                       UtpResetSensorStatusRequestMessage, UtpResetSensorStatusResponseMessage>;
using FunctionAreaStatusFamily =
    MessageList<UtpGetFunctionAreaStatusRequestMessage, UtpGetFunctionAreaStatusResponseMessage>;

using InstallationModeFamily =
    MessageList<UtpSinglePictureRequestMessage, UtpSinglePictureResponseMessage,
                UtpEnableInstallationModeRequestMessage, UtpDisableInstallationModeRequestMessage,
                UtpEnableTestrideModeRequestMessage, UtpDisableTestrideModeRequestMessage>;
using DataSourceFamily =
    MessageList<UtpDataSourceListRequestMessage, UtpDataSourceListResponseMessage, UtpSelectDataSourcesRequestMessage,
                UtpSelectDataSourcesResponseMessage, UtpSensorDataTransferMessage>;
using PictureTransferFamily = MessageList<UtpSingleSubPictureTransferMessage, UtpShortSingleSubPictureTransferMessage,
                                          UtpShortDoubleSubPictureTransferMessage>;
using MemoryFamily = MessageList<UtpEraseMemoryRequestMessage, UtpReadMemoryRequestMessage,
                                 UtpWriteMemoryRequestMessage, UtpReadMemoryResponseMessage>;
using FirmwareImageFamily =
    MessageList<UtpReadFirmwareRequestMessage, UtpReadFirmwareResponseMessage, UtpWriteFirmwareRequestMessage,
                UtpWriteFirmwareResponseMessage, UtpEraseFirmwareRequestMessage, UtpEraseFirmwareResponseMessage,
                UtpSwitchFirmwareRequestMessage, UtpSwitchFirmwareResponseMessage>;
using UpdateFamily =
    MessageList<UtpUpdateResetDspResponseMessage, UtpUpdateRetrieveUpdateStateRequestMessage,
                UtpUpdateRetrieveUpdateStateResponseMessage, UtpUpdateFinalizeUpdateRequestMessage,
                UtpUpdateFinalizeUpdateResponseMessage, UtpUpdateInstallUpdateRequestMessage,
                UtpUpdateInstallUpdateResponseMessage, UtpUpdateGetUpdateHistoryRequestMessage,
                UtpUpdateGetUpdateHistoryResponseMessage>;
using LoggerFamily = MessageList<UtpDeleteAllLogEntriesRequestMessage, UtpDeleteAllLogEntriesResponseMessage,
                                 UtpGetLogEntriesRequestMessage, UtpGetLogEntriesResponseMessage>;
using OperationTimeFamily =
    MessageList<UtpGetOperationTimeCounterRequestMessage, UtpGetOperationTimeCounterResponseMessage>;
using ErrorFamily = MessageList<UtpUpdateErrorMessage, UtpLoggerErrorMessage, UtpOperationTimeCounterErrorMessage>;

using BuiltMessages =
    Joined<PingFamily, CaptureFamily, WorkingModeFamily, MessageSupportFamily, ConfigFamily, DoorStatusFamily,
           HallSensorFamily, CountingFamily, SensorStatusFamily, FunctionAreaStatusFamily, DspResetFamily,
           SensorInformationFamily, ExposureControlFamily, CommunicationTestFamily, DspRegisterFamily,
           FpgaRegisterFamily, MovieUploadFamily, InstallationModeFamily, DataSourceFamily, PictureTransferFamily,
           MemoryFamily, FirmwareImageFamily, UpdateFamily, LoggerFamily, OperationTimeFamily, ErrorFamily>::type;

// Calls visit.template operator()<I>() for every field index I of class M.
template <typename M, typename Visit>
void forEachField(Visit&& visit) {
  // make_index_sequence turns the count into the indexes 0 to fieldCount - 1, and the lambda is
  // called at once just so that the compiler can deduce them as the pack I. With a fieldCount of 3
  // the visitor gets operator()<0>, <1> and <2>, in that order; with 0 it gets no call. The index
  // arrives as a template argument, so the visitor can use it where a constant is required, for
  // example to choose a field type. This needs M::fieldCount to be a compile-time constant; no
  // object of M is needed.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit.template operator()<I>(), ...);
  }(std::make_index_sequence<M::fieldCount>{});
}

} // namespace zent::utp::testing
