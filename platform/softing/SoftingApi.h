#pragma once

// The entry points of the Softing CAN layer-2 libraries ("canusb.dll", "canpci.dll",
// "CANUSB.DLL") as our stand-in exports them, under their undecorated names, and the records
// they fill. Usable from C and C++. Every call returns 0 on success; handles and addresses are
// pointer-sized, every other argument is 32 bits.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results other than 0.
enum {
  SOFTING_ERR_GENERAL = -1,
  SOFTING_ERR_NOT_INITIALIZED = -2,  // the board is not open, or the chip not set up
  SOFTING_ERR_BOARD_IN_USE = -3,     // INIPC_initialize_board on an open board
  SOFTING_ERR_PARAMETER = -4,
  SOFTING_ERR_NOT_SUPPORTED = -5,    // object-buffer mode, which the stand-in lacks
  SOFTING_ERR_BUS = -6,              // the virtual bus cannot be joined
};

// Event codes of CANPC_read_ac.
enum {
  SOFTING_EVENT_NONE = 0,
  SOFTING_EVENT_STD_DATA = 1,
  SOFTING_EVENT_STD_REMOTE = 2,
  SOFTING_EVENT_EXT_DATA = 9,
  SOFTING_EVENT_EXT_REMOTE = 12,
  SOFTING_EVENT_ERROR_FRAME = 15,
};

// The board record of INIPC_initialize_board: the caller writes 0xFFFF into boardType; the
// library fills in the rest.
typedef struct SoftingBoardRecord {
  uint16_t boardType;
  uint16_t reserved0;
  uint32_t reserved1;
  uint32_t dpramSize;  // byte 8
  uint32_t reserved2;
} SoftingBoardRecord;

// The read record of CANPC_read_ac, 52 bytes, every word little-endian (the machine's order).
typedef struct SoftingReadRecord {
  uint32_t identifier;        // 0
  uint32_t dataLength;        // 4
  uint32_t busError;          // 8: nonzero for a bus error, e.g. a frame sent at another bit rate
  uint32_t lostMessages;      // 12: frames lost since the last CANPC_reset_lost_msg_counter
  uint8_t data[8];            // 16
  uint32_t fifoOverrun;       // 24: nonzero once the receive FIFO has overflowed
  uint32_t statusWords[4];    // 28: bus state, receive error count, transmit error count, FIFO level
  uint32_t reserved;          // 44
  uint32_t time;              // 48: microseconds since the board was opened, wrapping at 32 bits
} SoftingReadRecord;

#ifdef __cplusplus
static_assert(sizeof(SoftingBoardRecord) == 16, "board record layout");
static_assert(sizeof(SoftingReadRecord) == 52, "read record layout");
#endif

typedef int32_t SoftingResult;
typedef intptr_t SoftingEventHandle;

// Declarations for the library itself; users resolve the names at run time and cast to the
// pointer types below.
#define SOFTING_ENTRY_POINTS(X)                                                                              \
  X(INIPC_initialize_board, (SoftingBoardRecord * board))                                                  \
  X(CANPC_reset_board, (void))                                                                              \
  X(CANPC_reset_chip, (void))                                                                               \
  X(INIPC_close_board, (void))                                                                              \
  X(CANPC_get_version, (int32_t * software, int32_t * firmware, int32_t * hardware, int32_t * license,        \
                        int32_t * chip))                                                                    \
  X(CANPC_initialize_chip2, (int32_t prescaler, int32_t jumpWidth, int32_t segment1, int32_t segment2,        \
                             int32_t sampling))                                                             \
  X(CANPC_initialize_chip, (int32_t prescaler, int32_t jumpWidth, int32_t segment1, int32_t segment2,         \
                            int32_t sampling))                                                              \
  X(CANPC_set_acceptance, (uint32_t codeStd, uint32_t maskStd, uint32_t codeExt, uint32_t maskExt))         \
  X(CANPC_set_acceptance2, (uint32_t codeStd, uint32_t maskStd, uint32_t codeExt, uint32_t maskExt))        \
  X(CANPC_set_mode, (int32_t sleep, int32_t speed))                                                         \
  X(CANPC_set_mode2, (int32_t sleep, int32_t speed))                                                        \
  X(CANPC_set_output_control, (int32_t value))                                                              \
  X(CANPC_set_output_control2, (int32_t value))                                                             \
  X(CANPC_initialize_interface, (int32_t rxFifo, int32_t rxPollAll, int32_t rxEnableAll, int32_t rxIntAll,  \
                                 int32_t autoRemote, int32_t txReqFifo, int32_t txPollAll, int32_t txAckAll, \
                                 int32_t txAckFifo, int32_t txRemoteFifo))                                  \
  X(CANPC_define_object, (uint32_t identifier, int32_t * object, int32_t type, int32_t rxInt,                 \
                          int32_t autoRemote, int32_t txAck))                                               \
  X(CANPC_define_object2, (uint32_t identifier, int32_t * object, int32_t type, int32_t rxInt,                \
                           int32_t autoRemote, int32_t txAck))                                              \
  X(CANPC_define_cyclic, (int32_t object, uint32_t rate, uint32_t cycles))                                  \
  X(CANPC_define_cyclic2, (int32_t object, uint32_t rate, uint32_t cycles))                                 \
  X(CANPC_enable_fifo, (void))                                                                              \
  X(CANPC_enable_error_frame_detection, (void))                                                             \
  X(CANPC_optimize_rcv_speed, (void))                                                                       \
  X(CANPC_enable_dyn_obj_buf, (void))                                                                       \
  X(CANPC_enable_timestamps, (void))                                                                        \
  X(CANPC_enable_fifo_transmit_ack, (void))                                                                 \
  X(CANPC_enable_fifo_transmit_ack2, (void))                                                                \
  X(CANPC_get_serial_number, (uint32_t * serial))                                                           \
  X(CANPC_start_chip, (void))                                                                               \
  X(CANPC_read_ac, (SoftingReadRecord * record))                                                            \
  X(CANPC_send_remote_object, (int32_t object, int32_t dataLength))                                         \
  X(CANPC_send_remote_object2, (int32_t object, int32_t dataLength))                                        \
  X(CANPC_supply_object_data, (int32_t object, int32_t dataLength, const uint8_t* data))                    \
  X(CANPC_supply_object_data2, (int32_t object, int32_t dataLength, const uint8_t* data))                   \
  X(CANPC_supply_rcv_object_data, (int32_t object, int32_t dataLength, const uint8_t* data))                \
  X(CANPC_supply_rcv_object_data2, (int32_t object, int32_t dataLength, const uint8_t* data))               \
  X(CANPC_read_rcv_data, (int32_t object, uint8_t * data, uint32_t * time))                                 \
  X(CANPC_read_rcv_data2, (int32_t object, uint8_t * data, uint32_t * time))                                \
  X(CANPC_read_xmt_data, (int32_t object, int32_t * dataLength, uint8_t * data))                            \
  X(CANPC_read_xmt_data2, (int32_t object, int32_t * dataLength, uint8_t * data))                           \
  X(CANPC_send_object, (int32_t object, int32_t dataLength))                                                \
  X(CANPC_send_object2, (int32_t object, int32_t dataLength))                                               \
  X(CANPC_write_object, (int32_t object, int32_t dataLength, const uint8_t* data))                          \
  X(CANPC_write_object2, (int32_t object, int32_t dataLength, const uint8_t* data))                         \
  X(CANPC_send_data, (uint32_t identifier, int32_t extended, int32_t dataLength, const uint8_t* data))      \
  X(CANPC_send_data2, (uint32_t identifier, int32_t extended, int32_t dataLength, const uint8_t* data))     \
  X(CANPC_send_remote, (uint32_t identifier, int32_t extended, int32_t dataLength))                         \
  X(CANPC_send_remote2, (uint32_t identifier, int32_t extended, int32_t dataLength))                        \
  X(CANPC_reinitialize, (void))                                                                             \
  X(CANPC_get_time, (uint32_t * time))                                                                      \
  X(CANPC_get_bus_state, (int32_t channel))                                                                 \
  X(CANPC_reset_rcv_fifo, (void))                                                                           \
  X(CANPC_reset_xmt_fifo, (void))                                                                           \
  X(CANPC_reset_lost_msg_counter, (void))                                                                   \
  X(CANPC_read_rcv_fifo_level, (void))                                                                      \
  X(CANPC_read_xmt_fifo_level, (void))                                                                      \
  X(CANPC_set_trigger, (int32_t level))                                                                     \
  X(CANPC_set_trigger2, (int32_t level))                                                                    \
  X(CANPC_set_interrupt_event, (SoftingEventHandle event))

#define SOFTING_DECLARE_POINTER_TYPE(name, params) typedef SoftingResult(*name##_t) params;
SOFTING_ENTRY_POINTS(SOFTING_DECLARE_POINTER_TYPE)
#undef SOFTING_DECLARE_POINTER_TYPE

#ifdef __cplusplus
}
#endif
