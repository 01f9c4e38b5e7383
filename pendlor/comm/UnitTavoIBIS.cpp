/*
 * Builds both switch telegrams from one shared text, so they can differ in nothing but the
 * optional rate digits.
 */
#include "pendlor/comm/UnitTavoIBIS.h"

#include "pendlor/comm/UnitZentIBIS.h"

namespace pendlor::comm {

namespace {

std::string SwitchTelegramText(uint8_t address) { return std::string("b!") + IbisDigitChar(address) + "TAVO"; }

} // namespace

std::string BuildIbisSwitchTelegram(uint8_t address) { return FinishIbisTelegram(SwitchTelegramText(address)); }

std::string BuildIbisSwitchTelegramBaud(uint8_t address, int32_t baudRate) {
  std::string text = SwitchTelegramText(address);
  // 19200 adds "19200"; 38400 leaves the plain telegram unchanged.
  if (baudRate != 38400) text += std::to_string(baudRate);
  return FinishIbisTelegram(text);
}

} // namespace pendlor::comm
