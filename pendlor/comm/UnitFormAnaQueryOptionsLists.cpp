/*
 * Decides which ports, protocols, baud rates and device addresses can be chosen together, working
 * on lists of texts with a selected index and touching no widget. A change runs downwards: the
 * port determines the protocol and rate lists, the protocol determines the rate and the address
 * range, and the selected texts are parsed back into numbers on request. Callers that set several
 * values should therefore go in the order port, protocol, baud rate, address, because a later step
 * up the chain can replace what was set below it. The initial choice takes the same path, with
 * stored settings overridden by the A switch and that by automatic mode.
 */
#include "pendlor/comm/UnitFormAnaQueryOptionsLists.h"

#include <algorithm>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitTavoIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"

namespace pendlor::comm {

using foundation::TavoIni;

namespace {

// The order matters: Protocol.Index is compared directly with the aqp constants, so a new or moved
// entry needs the matching change there.
const std::vector<std::u16string> ComProtocols{u"IBIS", u"IBIS 8N1", u"J1708", u"UTP"};
const std::vector<std::u16string> CanProtocols{u"CAN-TAVO"};
constexpr int32_t ComRates[] = {1200, 9600, 19200, 38400, 57600};
constexpr int32_t CanRates[] = {500, 1000};

std::u16string Dec(int32_t n) { return foundation::IntToStr(n); }

// Selection works by comparing whole texts, so this format must keep matching literals such as
// "9600 bps" in ProtocolClick.
std::u16string ComRateText(int32_t rate) { return EffectiveComBaudRateStr(rate) + u" bps"; }
std::u16string CanRateText(int32_t rate) { return Dec(rate) + u" kbps"; }

// Selects the text, or the first item when it is not listed.
void SelectOrFirst(TChoiceList& list, std::u16string_view text) {
  if (!list.Select(text)) list.Index = list.Items.empty() ? -1 : 0;
}

} // namespace

int TChoiceList::IndexOf(std::u16string_view text) const {
  const auto it = std::find(Items.begin(), Items.end(), text);
  return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
}

// A miss leaves the previous selection in place, which callers use to set a default first and then
// try a preferred text.
bool TChoiceList::Select(std::u16string_view text) {
  const int i = IndexOf(text);
  if (i < 0) return false;
  Index = i;
  return true;
}

std::u16string TChoiceList::Text() const {
  return Index >= 0 && Index < static_cast<int>(Items.size()) ? Items[static_cast<size_t>(Index)] : std::u16string();
}

// An index outside a non-empty list is clamped to its nearest end, so -1 survives only when the
// list is empty.
void TChoiceList::Fill(std::vector<std::u16string> items, int index) {
  Items = std::move(items);
  Index = Items.empty() ? -1 : std::clamp(index, 0, static_cast<int>(Items.size()) - 1);
}

// With no port selected the text is empty, so the COM rules apply.
bool TAnaQueryOptionsLists::CanPortSelected() const { return SelectedPortName().substr(0, 3) == u"CAN"; }

int32_t TAnaQueryOptionsLists::SelectedBaudRate() const {
  std::u16string text = BaudRate.Text();
  const size_t blank = text.find(u' ');
  // Drops the unit before parsing: "500 kbps" becomes "500".
  if (blank != std::u16string::npos && blank > 0) text.resize(blank);
  if (CanPortSelected()) {
    int32_t rate = 0;
    return foundation::TryStrToIntWhole(text, rate) ? rate : 500;
  }
  return StrToEffectiveComBaudRate(text, 1200);
}

uint8_t TAnaQueryOptionsLists::SelectedTavoAddress() const {
  uint8_t address = 0;
  return foundation::TryStrToByteRange(Address.Text(), fMinB47DevAddr, fMaxB47DevAddr, address) ? address : 0;
}

std::u16string TAnaQueryOptionsLists::BaudRateText(int32_t rate) const {
  return CanPortSelected() ? CanRateText(rate) : ComRateText(rate);
}

void TAnaQueryOptionsLists::AdaptComboBoxAddress() {
  // CAN has no address choice, so the last COM range is left as it is.
  if (CanPortSelected()) return;
  switch (Protocol.Index) {
    case aqpIBIS:
    case aqpIBIS8N1: fMinB47DevAddr = 1, fMaxB47DevAddr = 63; break;
    case aqpJ1708: fMinB47DevAddr = 1, fMaxB47DevAddr = 3; break;
    case aqpUTP: fMinB47DevAddr = 1, fMaxB47DevAddr = 239; break;
    default: break;
  }
  // Read against the new range but from the old list, so a still valid address survives a protocol
  // change. Going from IBIS to UTP, address 40 stays selected at index 39; going from UTP to
  // J1708, address 5 lies outside 1 to 3 and the selection falls back to 1.
  const uint8_t selected = SelectedTavoAddress();
  std::vector<std::u16string> numbers;
  for (int n = fMinB47DevAddr; n <= fMaxB47DevAddr; ++n) numbers.push_back(Dec(n));
  Address.Fill(std::move(numbers), selected >= fMinB47DevAddr && selected <= fMaxB47DevAddr ? selected - fMinB47DevAddr : 0);
}

void TAnaQueryOptionsLists::InterfaceClick() {
  const bool can = CanPortSelected();
  // Lists are rebuilt only on the first call or on a change between COM and CAN, so moving from
  // one COM port to another keeps the protocol and address.
  if (!fProtocolAndSpeedComboBoxInitialized || can != fCanPortSelected) {
    fProtocolAndSpeedComboBoxInitialized = true;
    std::vector<std::u16string> rates;
    if (can)
      for (int32_t r : CanRates) rates.push_back(CanRateText(r));
    else
      for (int32_t r : ComRates) rates.push_back(ComRateText(r));
    // Must precede AdaptComboBoxAddress, which takes the range from Protocol.Index.
    Protocol.Fill(can ? CanProtocols : ComProtocols, 0);
    BaudRate.Fill(std::move(rates), 0);
    if (can) Address.Fill({}, -1);
    else AdaptComboBoxAddress();
  }
  fCanPortSelected = can;
  Protocol.Enabled = !can;
  LabelProtocolEnabled = true;
  ProtocolClick();
  Address.Enabled = !can;
  LabelAddressEnabled = !Address.Text().empty();
}

void TAnaQueryOptionsLists::ProtocolClick() {
  const bool can = CanPortSelected();
  if (!can && Protocol.Index == aqpJ1708) BaudRate.Select(u"9600 bps");
  if (!can && Protocol.Index == aqpUTP) {
    // IndexOf gives -1 for a tunnel rate missing from the list, which clears the selection and
    // makes PresetComplete return false.
    if (TavoIni && TavoIni->UseBluetoothComTunnel) BaudRate.Index = BaudRate.IndexOf(ComRateText(TavoIni->PresetUTPBaudRate));
    else BaudRate.Select(u"38400 bps");
  }
  // J1708 and UTP dictate their rate above, so the operator may choose one only for CAN and the
  // two IBIS variants.
  BaudRate.Enabled = can || Protocol.Index == aqpIBIS || Protocol.Index == aqpIBIS8N1;
  LabelBaudRateEnabled = true;
  AdaptComboBoxAddress();
}

bool TAnaQueryOptionsLists::SetPortName(std::u16string_view name) {
  if (!Port.Select(name)) return false;
  InterfaceClick();
  return true;
}

bool TAnaQueryOptionsLists::SetProtocolName(std::u16string_view name) {
  if (!Protocol.Select(name)) return false;
  ProtocolClick();
  return true;
}

bool TAnaQueryOptionsLists::SetBaudRate(int32_t rate) { return BaudRate.Select(BaudRateText(rate)); }

bool TAnaQueryOptionsLists::SetTavoAddress(uint8_t address) { return Address.Select(Dec(address)); }

bool TAnaQueryOptionsLists::PresetComplete() const {
  const bool base = !Port.Text().empty() && !Protocol.Text().empty() && !BaudRate.Text().empty();
  // A CAN choice is complete only with an empty address, a COM choice only with one selected.
  return CanPortSelected() ? base && Address.Text().empty() : base && !Address.Text().empty();
}

void TAnaQueryOptionsLists::Preset(const TAnaQueryPresetInputs& in) {
  fMinB47DevAddr = 1;
  fMaxB47DevAddr = 239;
  // The interface.
  std::vector<std::u16string> ports;
  if (in.OfferCom) ports = in.ComPortNames;
  fAtLeastOneComPortInstalled = in.OfferCom && !ports.empty();
  const std::u16string interrogated = TavoIni ? TavoIni->InterrogatedComPort() : std::u16string();
  Port.Fill(ports, 0);
  // If the stored port is not installed, the first one stays selected.
  if (fAtLeastOneComPortInstalled) Port.Select(interrogated);
  if (in.OfferCan) {
    Port.Items.push_back(AnaQueryCanPortName);
    // The CAN entry is appended without Fill, so when it is the sole item the index is still -1
    // and has to be set here.
    if (Port.Items.size() == 1 || (TavoIni && TavoIni->InterrogateCAN)) Port.Index = static_cast<int>(Port.Items.size()) - 1;
  }
  if (in.OfferCom && in.SwitchAGiven) SelectOrFirst(Port, in.SwitchAPort);
  if (in.AutomaticMode) SelectOrFirst(Port, in.AutoModeInterface);
  // Fills the protocol, rate and address lists for the chosen port; the selections below would
  // find nothing without it.
  InterfaceClick();
  const bool can = CanPortSelected();
  // The protocol of a COM interface.
  if (!can) {
    int protocol = aqpUTP;
    if (TavoIni && TavoIni->ComInterrogationWithIBIS) protocol = TavoIni->ComUseIneoFormatIBIS ? aqpIBIS8N1 : aqpIBIS;
    else if (TavoIni && TavoIni->ComInterrogationWithJ1708) protocol = aqpJ1708;
    if (in.SwitchAGiven) {
      // These switch numbers are not list positions: 3 means IBIS, for example, while index 3 is
      // UTP.
      switch (in.SwitchAProtocol) {
        case 1: protocol = aqpUTP; break;
        case 3: protocol = in.Ibis8N1Switch ? aqpIBIS8N1 : aqpIBIS; break;
        case 4: protocol = aqpJ1708; break;
        default: protocol = aqpIBIS; break;
      }
    }
    if (in.AutomaticMode) {
      const int named = Protocol.IndexOf(in.AutoModeProtocol);
      protocol = named < 0 ? 0 : named;
    }
    // Comes last so that the Bluetooth tunnel forces UTP even over the switch and automatic mode.
    if (TavoIni && TavoIni->UseBluetoothComTunnel) protocol = aqpUTP;
    Protocol.Index = std::min(protocol, static_cast<int>(Protocol.Items.size()) - 1);
    ProtocolClick();
  }
  // The baud rate, taken only where the operator may choose it.
  int32_t rate = 0;
  if (can) {
    rate = TavoIni ? TavoIni->CANBaudRate : 500;
  } else {
    rate = StrToEffectiveComBaudRate(TavoIni ? TavoIni->ComBaudRateStrInterrogationIBIS() : std::u16string(), 1200);
    if (in.SwitchAGiven) rate = in.SwitchABaudRate;
  }
  if (in.AutomaticMode) rate = in.AutoModeBaudRate;
  // For J1708 and UTP the list is disabled and the rate set by ProtocolClick stands, whatever was
  // requested. An unlisted CAN rate such as 250 falls back to the first entry, 500 kbps.
  if (BaudRate.Enabled) SelectOrFirst(BaudRate, BaudRateText(rate));
  // The address of a COM interface.
  if (!can) {
    int32_t address = in.SwitchAGiven ? in.SwitchAAddress : (TavoIni ? TavoIni->ComMinDevAddrInterrogation : 1);
    if (in.AutomaticMode) address = in.AutoModeTavoAddr;
    // The list already holds just the protocol's range, so address 70 under IBIS, which ends at
    // 63, becomes 1.
    SelectOrFirst(Address, Dec(address));
    LabelAddressEnabled = !Address.Text().empty();
  }
}

} // namespace pendlor::comm
