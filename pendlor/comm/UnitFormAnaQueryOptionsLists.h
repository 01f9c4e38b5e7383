#pragma once

// The four drop-down lists of the analyzer query dialog (interface, protocol, baud rate, device
// address) as plain data, with the rules that fill, preset and couple them. The dialog's combo
// boxes only show these lists and forward the operator's choices.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pendlor::comm {

// One drop-down list: its items, the selected index (-1 for none) and whether it is enabled.
struct TChoiceList {
  std::vector<std::u16string> Items;
  int Index = -1;
  bool Enabled = true;

  int IndexOf(std::u16string_view text) const;
  // Selects the item with that text; false (and no change) when there is none.
  bool Select(std::u16string_view text);
  // The selected text, '' for none.
  std::u16string Text() const;
  void Fill(std::vector<std::u16string> items, int index);
};

// The protocols of a COM interface, by their list index.
enum TAnaQueryProtocol : int { aqpIBIS = 0, aqpIBIS8N1 = 1, aqpJ1708 = 2, aqpUTP = 3 };

inline constexpr char16_t AnaQueryCanPortName[] = u"CANusb";

// What the presets read besides the settings: the command line's switch "A" and the
// automatic-mode file.
struct TAnaQueryPresetInputs {
  bool OfferCom = true;
  bool OfferCan = true;
  std::vector<std::u16string> ComPortNames;
  bool SwitchAGiven = false;
  std::u16string SwitchAPort;
  uint8_t SwitchAAddress = 1;
  int32_t SwitchABaudRate = 38400;
  uint8_t SwitchAProtocol = 1; // the B47 protocol number: 1 UTP, 3 IBIS, 4 J1708
  bool Ibis8N1Switch = false;
  bool AutomaticMode = false;
  std::u16string AutoModeInterface, AutoModeProtocol;
  int32_t AutoModeBaudRate = 0, AutoModeTavoAddr = 0;
};

class TAnaQueryOptionsLists {
public:
  TChoiceList Port, Protocol, BaudRate, Address;
  bool LabelProtocolEnabled = true, LabelBaudRateEnabled = true, LabelAddressEnabled = true;

  // The presets of the dialog's creation, in their order, from the settings and the inputs.
  void Preset(const TAnaQueryPresetInputs& in);
  // Whether OK may start a query: for CAN interface, protocol and rate without an address, for
  // COM all four.
  bool PresetComplete() const;

  void InterfaceClick();
  void ProtocolClick();
  void AdaptComboBoxAddress();

  bool SetPortName(std::u16string_view name);
  bool SetProtocolName(std::u16string_view name);
  bool SetBaudRate(int32_t rate);
  bool SetTavoAddress(uint8_t address);

  std::u16string SelectedPortName() const { return Port.Text(); }
  bool CanPortSelected() const;
  int32_t SelectedBaudRate() const;
  // 0 for a text outside the protocol's address range.
  uint8_t SelectedTavoAddress() const;
  // The rate's text in the list of the current interface kind.
  std::u16string BaudRateText(int32_t rate) const;

  bool AtLeastOneComPortInstalled() const { return fAtLeastOneComPortInstalled; }
  bool CanPortWasSelected() const { return fCanPortSelected; }
  uint8_t MinB47DevAddr() const { return fMinB47DevAddr; }
  uint8_t MaxB47DevAddr() const { return fMaxB47DevAddr; }

private:
  bool fAtLeastOneComPortInstalled = false;
  bool fProtocolAndSpeedComboBoxInitialized = false;
  bool fCanPortSelected = false;
  uint8_t fMinB47DevAddr = 1, fMaxB47DevAddr = 239;
};

} // namespace pendlor::comm
