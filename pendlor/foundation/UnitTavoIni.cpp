/*
 * Keeps the program's settings as members of TTavoIni, described by one table of rows from which
 * defaults, ini file keys and command-line switches are applied in that order, so a later source
 * overrides an earlier one. The constructor runs these three passes, then derives the language
 * file paths, clamps the address range and installs the write procedure that the destructor calls.
 * Storing walks the same table and picks rows by a writer mask. Some defaults are copied from
 * global lists and folders such as ComBaudRateStrs, ComPortNames and UserDocsDDir, so these must
 * be filled before a TTavoIni is built. The functions at the end find language files in ExeDDir
 * and list the languages that have both of their files.
 */
#include "pendlor/foundation/UnitTavoIni.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <system_error>
#include <variant>

#include "pendlor/foundation/MessageBoxes.h"
#include "pendlor/foundation/SysUtils.h"
#include "pendlor/foundation/UnitZentIni.h"
#include "pendlor/foundation/UnitZentNumbers.h"
#include "pendlor/foundation/UnitZentStrings.h"
#include "pendlor/foundation/UnitZentSystem.h"
#include "platform/process/Utf16.h"

namespace pendlor::foundation {

// Destroying the object held here runs the installed write procedure, so resetting this pointer
// can write the ini file.
std::unique_ptr<TTavoIni> TavoIni;
// Filled by FillComBaudRateStrs. Rows with Dyn::StandardRates copy it when the defaults are
// applied, so filling it after a TTavoIni exists does not change that object's list.
TZentComBaudRateStrs ComBaudRateStrs;

namespace {

namespace fs = std::filesystem;
using zent::platform::fromUtf8;
using zent::platform::toUtf8;

// What a read value must be to be taken; shared by the file and the command line.
enum class Rule : uint8_t {
  Any,
  CanBitRate,      // 125, 250, 500 or 1000
  IPv4,            // ReadIPAddressStr
  ComPortNameList, // ReadComPortNameList
  BaudRateList,    // ReadComBaudRateStrList
  SetsAddrFlag,    // any; reading sets ComOwnTAVOAddrSet
  Range1to3,
  ComPortName,     // ReadComPortName
  BaudRateStr,     // ReadComBaudRateStr
  NonEmpty,
  ColorIndex,      // an index into kBackgroundColors
};

// How a switch is given (the forms of the command-line primitives).
enum class Form : uint8_t {
  None,
  Flag,            // CmdLineBoolSwitchDef with the current value
  FlagWhenPresent, // CmdLineBoolSwitch
  Exact,           // CmdLineExactSwitch sets True
  AppendedInt,     // CmdLineAppendedValue as an integer that the rule accepts
  AppendedIntDef,  // CmdLineAppendedInt with the current value, then the rule
  AppendedFloat,   // CmdLineAppendedValue as a number in the user's format
  AppendedLibrary, // passing over "+" and "-"; upper-cased unless it is a path
  AppendedFolder,  // the folder as given
  IPAddress,       // CmdLineIPAddress
  ComPortList,     // CmdLineComPortList, only while COM interrogation is on
  BaudRateList,    // CmdLineBaudRateList
  Language,        // "L"
  PcAddress,       // "UTPPCADDRUSAGE" and "SENDADDR"
  Bluetooth,       // "BLUETOOTH" alone or with a rate
};

// Defaults that are known only at start.
enum class Dyn : uint8_t { ComPortNames, FirstComPort, StandardRates, UserDocs };

using Prop = std::variant<bool TTavoIni::*, int32_t TTavoIni::*, float TTavoIni::*, std::u16string TTavoIni::*,
                          TStringList TTavoIni::*, uint32_t TTavoIni::*>;
using Default = std::variant<bool, int32_t, float, const char16_t*, Dyn, uint32_t>;

// Masks for the writers column of a row. WriteKeys stores a row only if its mask shares a bit with
// the writer it is called for; a row without a common bit is still read from the file but left
// alone when writing.
constexpr uint8_t Own = IniWriterOwn;
constexpr uint8_t Main = IniWriterMain;
constexpr uint8_t OwnMain = IniWriterOwn | IniWriterMain;
// "LanguageFileName" is stored only when a language was chosen or given.
constexpr uint8_t OnlyWhenSelected = 0x80;

// One setting with its key, default, check and switch. The type held by def must fit the member
// behind prop, or the default is silently not applied; the form must fit it too, since std::get in
// ApplySwitch throws on another member type. Row order matters where one switch depends on
// another: InterrogateCom has to precede the COM port list, which is applied only while that flag
// is true. A property may appear in two rows to get two switches, as InServiceMode does.
struct Row {
  const char16_t* section; // null for a property without a key
  const char16_t* key;
  Prop prop;
  Default def;
  Rule rule;
  uint8_t writers;
  const char16_t* switchName; // null when none
  Form form;
};

using T = TTavoIni;

// The ini file holds the position in this array and the member holds the colour, so index 3 means
// 0xDFDFDF, the default. Reordering entries would change the meaning of values already stored.
constexpr std::array<uint32_t, 6> kBackgroundColors = {0x000000, 0x808080, 0xC0C0C0, 0xDFDFDF, 0xF7F7F7, 0xFFFFFF};

// Every key in the order it is read and every switch in the order it is applied (the two
// orders agree); the properties without a key that a switch sets come last.
const Row kRows[] = {
    {u"TAVO", u"TAVOB47SOnly", &T::TAVOB47SOnly, false, Rule::Any, Own, u"TAVOB47SOnly", Form::Flag},
    {u"TAVO", u"TAVOTessel", &T::TAVOTessel, false, Rule::Any, OwnMain, u"TAVOTessel", Form::Flag},
    {u"Language", u"LanguageSupport", &T::LanguageSupport, false, Rule::Any, IniWriterNone, nullptr, Form::None},
    {u"Language", u"LanguageFileName", &T::LanguageName, u"", Rule::Any, OwnMain | OnlyWhenSelected, u"L", Form::Language},
    {u"Com interfaces", u"ComChrTimeFactor", &T::ComChrTimeFactor, 1.0f, Rule::Any, IniWriterNone, u"CTF", Form::AppendedFloat},
    {u"Com interfaces", u"ComSwitchToMaxBaudRate", &T::ComSwitchToMaxBaudRate, true, Rule::Any, IniWriterNone, u"STMB", Form::Flag},
    {u"CAN interface", u"CANDLL", &T::CANDLL, u"", Rule::Any, IniWriterNone, u"CANDLL", Form::AppendedLibrary},
    {u"CAN interface", u"CANBaudRate", &T::CANBaudRate, int32_t{500}, Rule::CanBitRate, OwnMain, u"CANBAUD", Form::AppendedIntDef},
    {u"CAN interface", u"CANHigherDispThreadPriority", &T::CANHigherDispThreadPriority, false, Rule::Any, IniWriterNone, nullptr, Form::None},
    {u"CAN interface", u"CANWaitingForIniData", &T::CANWaitingForIniData, int32_t{600}, Rule::Any, IniWriterNone, nullptr, Form::None},
    {u"CAN interface", u"CANWaitingForSignalData", &T::CANWaitingForSignalData, int32_t{600}, Rule::Any, IniWriterNone, nullptr, Form::None},
    {u"CAN interface", u"CANTAVODevEmulationMode", &T::CANTavoDevEmulationMode, false, Rule::Any, IniWriterNone, u"CANEMU", Form::Exact},
    {u"CAN interface", u"SuppressLUMO4IdleState", &T::SuppressLUMO4IdleState, true, Rule::Any, IniWriterNone, nullptr, Form::None},
    {u"Ethernet", u"IPAddress", &T::IPAddressStr, u"0.0.0.0", Rule::IPv4, Main, u"IPADDRESS", Form::IPAddress},
    {u"Ethernet", u"IPSuppressLocalSubnetBroadcasts", &T::IPSuppressLocalSubnetBroadcasts, false, Rule::Any, Main, u"IPSUPPRESSLOCALSUBNETBROADCASTS", Form::FlagWhenPresent},
    {u"Ethernet", u"IPSuppressGlobalBroadcast", &T::IPSuppressGlobalBroadcast, false, Rule::Any, Main, u"IPSUPPRESSGLOBALBROADCAST", Form::FlagWhenPresent},
    {u"Ethernet", u"IPAddNetworks", &T::IPAddNetworksStr, u"0.0.0.0", Rule::IPv4, Main, u"IPADDNETWORKS", Form::IPAddress},
    {u"Device interrogation", u"InterrogateCom", &T::InterrogateCom, true, Rule::Any, OwnMain, u"COM", Form::Flag},
    {u"Device interrogation", u"InterrogateCAN", &T::InterrogateCAN, true, Rule::Any, OwnMain, u"CAN", Form::Flag},
    {u"Device interrogation", u"InterrogateNOLF", &T::InterrogateNOLF, true, Rule::Any, OwnMain, u"NOLF", Form::Flag},
    {u"Device interrogation", u"InterrogateUDP", &T::InterrogateUDP, true, Rule::Any, OwnMain, u"UDP", Form::Flag},
    {u"Device interrogation", u"StartWithInterrogation", &T::StartWithInterrogation, true, Rule::Any, IniWriterNone, u"M", Form::Flag},
    {u"Com interface interrogation", u"InterrogatedComPorts", &T::InterrogatedComPorts, Dyn::ComPortNames, Rule::ComPortNameList, OwnMain, u"COM", Form::ComPortList},
    {u"Com interface interrogation", u"ComInterrogationWithIBIS", &T::ComInterrogationWithIBIS, true, Rule::Any, OwnMain, u"II", Form::Flag},
    {u"Com interface interrogation", u"ComInterrogationWithJ1708", &T::ComInterrogationWithJ1708, false, Rule::Any, OwnMain, u"IJ", Form::Flag},
    {u"Com interface interrogation", u"ComBaudRatesInterrogationIBIS", &T::ComBaudRateStrsInterrogationIBIS, Dyn::StandardRates, Rule::BaudRateList, OwnMain, u"BAUD", Form::BaudRateList},
    {u"Com interface interrogation", u"ComOwnTAVOAddr", &T::ComOwnTAVOAddr, int32_t{254}, Rule::SetsAddrFlag, OwnMain, u"SENDADDR", Form::PcAddress},
    {u"Com interface interrogation", u"ComMinDevAddrInterrogation", &T::ComMinDevAddrInterrogation, int32_t{1}, Rule::Any, OwnMain, u"DMIN", Form::AppendedInt},
    {u"Com interface interrogation", u"ComMaxDevAddrInterrogation", &T::ComMaxDevAddrInterrogation, int32_t{4}, Rule::Any, OwnMain, u"DMAX", Form::AppendedInt},
    {u"Com interface interrogation", u"ComBaudRatesInterrogationTAVO", &T::ComBaudRateStrsInterrogationTAVO, u"38400", Rule::BaudRateList, OwnMain, u"IBAUD", Form::BaudRateList},
    {u"FA window", u"IntegratedModeWithoutAnaCheck", &T::IntegratedModeWithoutAnaCheck, false, Rule::Any, IniWriterNone, u"INT", Form::Flag},
    {u"FA window", u"ShowValuesByDefault", &T::ShowValuesByDefault, false, Rule::Any, IniWriterNone, u"SVD", Form::Flag},
    {u"FA window", u"DefFAWinRange", &T::DefFAWinRange, int32_t{2}, Rule::Range1to3, IniWriterNone, u"FAR", Form::AppendedInt},
    {u"FA window", u"EquilLevCalcValueCnt", &T::EquilLevCalcValueCnt, int32_t{0}, Rule::Any, IniWriterNone, u"EVC", Form::AppendedInt},
    {u"Com communication test IBIS", u"ComPortCommuTestIBIS", &T::ComPortCommuTestIBIS, Dyn::FirstComPort, Rule::ComPortName, Own, nullptr, Form::None},
    {u"Com communication test IBIS", u"ComBaudRateStrCommuTestIBIS", &T::ComBaudRateStrCommuTestIBIS, u"1200", Rule::BaudRateStr, Own, nullptr, Form::None},
    {u"Com communication test IBIS", u"ComMinAddrCommuTestIBIS", &T::ComMinAddrCommuTestIBIS, int32_t{1}, Rule::Any, Own, u"IMIN", Form::AppendedInt},
    {u"Com communication test IBIS", u"ComMaxAddrCommuTestIBIS", &T::ComMaxAddrCommuTestIBIS, int32_t{4}, Rule::Any, Own, u"IMAX", Form::AppendedInt},
    {u"Com communication test IBIS", u"ComSendingEchoTestStrIBIS", &T::ComSendingEchoTestStrIBIS, true, Rule::Any, Own, nullptr, Form::None},
    {u"Com communication test IBIS", u"ComActivateTavoCntSimuIBIS", &T::ComActivateTavoCntSimuIBIS, false, Rule::Any, Own, nullptr, Form::None},
    {u"Com communication test IBIS", u"ComUseIneoFormatIBIS", &T::ComUseIneoFormatIBIS, false, Rule::Any, OwnMain, nullptr, Form::None},
    {u"Com communication test J1708", u"ComPortCommuTestJ1708", &T::ComPortCommuTestJ1708, Dyn::FirstComPort, Rule::ComPortName, Own, nullptr, Form::None},
    {u"Com communication test J1708", u"ComSendJ1708CallUps", &T::ComSendJ1708CallUps, true, Rule::Any, Own, nullptr, Form::None},
    {u"Com communication test J1708", u"ComShowRecJ1708MsgAsHexNos", &T::ComShowRecJ1708MsgAsHexNos, false, Rule::Any, Own, nullptr, Form::None},
    {u"Com communication test TAVO", u"ComPortCommuTestTAVO", &T::ComPortCommuTestTAVO, Dyn::FirstComPort, Rule::ComPortName, Own, nullptr, Form::None},
    {u"Com communication test TAVO", u"ComBaudRateStrCommuTestTAVO", &T::ComBaudRateStrCommuTestTAVO, u"1200", Rule::BaudRateStr, Own, nullptr, Form::None},
    {u"Com communication test TAVO", u"ComMinAddrCommuTestTAVO", &T::ComMinAddrCommuTestTAVO, int32_t{1}, Rule::Any, Own, u"TAMIN", Form::AppendedInt},
    {u"Com communication test TAVO", u"ComMaxAddrCommuTestTAVO", &T::ComMaxAddrCommuTestTAVO, int32_t{4}, Rule::Any, Own, u"TAMAX", Form::AppendedInt},
    {u"Com communication test TAVO", u"ComSendingEchoTestStrTAVO", &T::ComSendingEchoTestStrTAVO, true, Rule::Any, Own, nullptr, Form::None},
    {u"GUI", u"UseingTessaro", &T::UsingTessaro, false, Rule::Any, Own, u"TS", Form::Flag},
    {u"GUI", u"PreferDefaultOpenDlg", &T::PreferDefaultOpenDlg, false, Rule::Any, IniWriterNone, nullptr, Form::None},
    {u"GUI", u"PreferPointedCharts", &T::PreferPointedCharts, false, Rule::Any, IniWriterNone, nullptr, Form::None},
    {u"GUI", u"FAGraphicsBackgrColorIdx", &T::FAGraphicsBackgrColor, uint32_t{0xDFDFDF}, Rule::ColorIndex, IniWriterNone, nullptr, Form::None},
    {u"GUI", u"ShowIntro", &T::ShowIntro, true, Rule::Any, IniWriterNone, u"SI", Form::Flag},
    {u"Folders", u"LastSignalFolder", &T::LastSignalFolder, Dyn::UserDocs, Rule::NonEmpty, OwnMain, u"SIG", Form::AppendedFolder},
    {u"Folders", u"LastFAFileFolder", &T::LastFAFileFolder, Dyn::UserDocs, Rule::NonEmpty, Own, u"IFA", Form::AppendedFolder},
    {u"Folders", u"LastS19FileFolder", &T::LastS19FileFolder, Dyn::UserDocs, Rule::NonEmpty, Own, u"S19", Form::AppendedFolder},
    {u"Folders", u"LastHexFileFolder", &T::LastHexFileFolder, Dyn::UserDocs, Rule::NonEmpty, Own, u"HEX", Form::AppendedFolder},
    {nullptr, nullptr, &T::ConductInstallation, false, Rule::Any, IniWriterNone, u"INST", Form::Exact},
    {nullptr, nullptr, &T::InServiceMode, false, Rule::Any, IniWriterNone, u"TEST", Form::Exact},
    {nullptr, nullptr, &T::InServiceMode, false, Rule::Any, IniWriterNone, u"T", Form::Exact},
    {nullptr, nullptr, &T::ForceDefUTPBaudrate, false, Rule::Any, IniWriterNone, u"FIXEDSPEED", Form::Exact},
    {nullptr, nullptr, &T::UseBluetoothComTunnel, false, Rule::Any, IniWriterNone, u"BLUETOOTH", Form::Bluetooth},
};

// Checks integer values only. The rules for texts and lists fall to the default branch because
// ReadKey handles them through the matching read functions of the ini file.
bool Accepts(Rule rule, int32_t value) {
  switch (rule) {
  case Rule::CanBitRate: return IsValidCanBitRate(value);
  case Rule::Range1to3: return value >= 1 && value <= 3;
  default: return true;
  }
}

// Sets one property from the default in its row. The visitor is compiled for each member type, so
// the type tests are made with if constexpr and a branch that does not fit the member is left out.
void ApplyDefault(TTavoIni& t, const Row& row) {
  std::visit(
      [&](auto member) {
        using V = std::remove_cvref_t<decltype(t.*member)>;
        V& target = t.*member;
        // Defaults known only at start are looked up now, as copies; later changes to the global
        // lists do not reach the settings.
        if (const auto* dyn = std::get_if<Dyn>(&row.def)) {
          if constexpr (std::is_same_v<V, TStringList>) {
            if (*dyn == Dyn::ComPortNames) target = ComPortNames;
            else target = ComBaudRateStrs;
            target.SetSorted(false); // the entries as copied, later ones appended
          } else if constexpr (std::is_same_v<V, std::u16string>) {
            // For a text property any Dyn value other than UserDocs yields the first COM port
            // name, so a new Dyn value for texts needs its own branch here.
            target = *dyn == Dyn::UserDocs ? UserDocsDDir : ComPortNames.GetFirstComPortName();
          }
        } else if (const auto* text = std::get_if<const char16_t*>(&row.def)) {
          if constexpr (std::is_same_v<V, TStringList>) {
            // A text default for a list becomes its single entry, as \"38400\" does for
            // ComBaudRateStrsInterrogationTAVO.
            target.Clear();
            target.Add(*text);
          } else if constexpr (std::is_same_v<V, std::u16string>) {
            target = *text;
          }
        } else if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int32_t> || std::is_same_v<V, float> ||
                             std::is_same_v<V, uint32_t>) {
          // The default must hold exactly the member's type. That is why the table spells out
          // int32_t{500} and uint32_t{0xDFDFDF}: a uint32_t default on an int32_t member would
          // find no match here and leave the member unchanged.
          if (const auto* v = std::get_if<V>(&row.def)) target = *v;
        }
      },
      row.prop);
}

// Reads one key into its property, handing the current value over as the fallback where the read
// function takes one. Section and key must not be null, since they are turned into string views at
// once; ReadIniFile skips the rows without a key and calls this only for keys that exist.
void ReadKey(TTavoIni& t, const TZentIniFile& ini, const Row& row) {
  const std::u16string_view s = row.section, k = row.key;
  std::visit(
      [&](auto member) {
        using V = std::remove_cvref_t<decltype(t.*member)>;
        V& target = t.*member;
        if constexpr (std::is_same_v<V, bool>) {
          target = ini.ReadBool(s, k, target);
        } else if constexpr (std::is_same_v<V, float>) {
          target = static_cast<float>(ini.ReadFloat(s, k, target));
        } else if constexpr (std::is_same_v<V, int32_t>) {
          const int32_t v = ini.ReadInteger(s, k, target);
          // A value the rule refuses leaves the earlier one in place: DefFAWinRange=5 fails
          // Range1to3, so the default 2 stays.
          if (Accepts(row.rule, v)) target = v;
          // Set by the presence of the key, whatever its value, so an address of 254 from the file
          // can be told from the default 254.
          if (row.rule == Rule::SetsAddrFlag) t.ComOwnTAVOAddrSet = true;
        } else if constexpr (std::is_same_v<V, uint32_t>) {
          // The fallback -1 is outside the table, so an index that cannot be read is treated like
          // one out of range and the colour keeps its value.
          const int32_t index = ini.ReadInteger(s, k, -1);
          if (index >= 0 && index < static_cast<int32_t>(kBackgroundColors.size()))
            target = kBackgroundColors[static_cast<size_t>(index)];
        } else if constexpr (std::is_same_v<V, TStringList>) {
          if (row.rule == Rule::ComPortNameList) (void)ini.ReadComPortNameList(s, k, &target);
          else (void)ini.ReadComBaudRateStrList(s, k, &target);
        } else {
          switch (row.rule) {
          case Rule::IPv4: target = ini.ReadIPAddressStr(s, k, target); break;
          case Rule::ComPortName: target = ini.ReadComPortName(s, k, target); break;
          case Rule::BaudRateStr: target = ini.ReadComBaudRateStr(s, k, target); break;
          case Rule::NonEmpty:
            // An empty folder entry does not replace the default folder.
            if (auto v = ini.ReadString(s, k, target); !v.empty()) target = std::move(v);
            break;
          default: target = ini.ReadString(s, k, target); break;
          }
        }
      },
      row.prop);
}

// The counterpart of ReadKey, with the same need for a section and a key that are not null. Lists
// are stored as one comma text.
void WriteKey(const TTavoIni& t, TZentIniFile& ini, const Row& row) {
  const std::u16string_view s = row.section, k = row.key;
  std::visit(
      [&](auto member) {
        using V = std::remove_cvref_t<decltype(t.*member)>;
        const V& value = t.*member;
        if constexpr (std::is_same_v<V, bool>) ini.WriteBool(s, k, value);
        else if constexpr (std::is_same_v<V, int32_t>) ini.WriteInteger(s, k, value);
        else if constexpr (std::is_same_v<V, float>) ini.WriteFloat(s, k, value);
        else if constexpr (std::is_same_v<V, std::u16string>) ini.WriteString(s, k, value);
        else if constexpr (std::is_same_v<V, TStringList>) ini.WriteString(s, k, CommaTextOf(value));
        else {
          // Turns the colour back into its index, 0xC0C0C0 into 2 for example. A colour that is
          // not in the table has no index, so nothing is written and the key stays as it was.
          const auto at = std::find(kBackgroundColors.begin(), kBackgroundColors.end(), value);
          if (at != kBackgroundColors.end()) ini.WriteInteger(s, k, static_cast<int32_t>(at - kBackgroundColors.begin()));
        }
      },
      row.prop);
}

// "/L" alone or "/L-": no language; "/LOGGING" is another switch and hides a later "/L...".
void ApplyLanguageSwitch(TTavoIni& t) {
  // Choosing no language is also a selection: LanguageSelected makes WriteKeys store the empty
  // name, so a name stored earlier does not survive the choice.
  auto noLanguage = [&] {
    t.LanguageSupport = false;
    t.LanguageName.clear();
    t.LanguageSelected = true;
  };
  // The bare switch has to be tested first, because its appended value is empty and would
  // otherwise look the same as a missing switch.
  if (CmdLineExactSwitch(u"L")) return noLanguage();
  const std::u16string rest = CmdLineAppendedValue(u"L");
  if (rest.empty() || rest == u"OGGING") return;
  if (rest == u"-") return noLanguage();
  // Only the file name part is kept, in upper case: \"/Lde\" gives \"DE\", from which the
  // constructor later builds the file paths.
  t.LanguageName = UpperCase(ExtractFileName(rest));
  // A language named on the command line is a language to use, with or without the key.
  t.LanguageSupport = true;
  // Without this flag WriteKeys would leave the stored LanguageFileName untouched and the choice
  // would last for this run only.
  t.LanguageSelected = true;
}

// Applies the switch of one row on top of what the defaults and the file gave. In each form a
// missing or unusable switch is meant to leave the property as it is. Language, PcAddress and
// Bluetooth set several members by name and do not use the row's property.
void ApplySwitch(TTavoIni& t, const Row& row) {
  const std::u16string_view name = row.switchName;
  auto& prop = row.prop;
  switch (row.form) {
  case Form::None: break;
  case Form::Flag: t.*std::get<bool T::*>(prop) = CmdLineBoolSwitchDef(name, t.*std::get<bool T::*>(prop)); break;
  case Form::FlagWhenPresent: (void)CmdLineBoolSwitch(name, t.*std::get<bool T::*>(prop)); break;
  case Form::Exact:
    // This form can only switch a property on; there is no way to turn it off from the command
    // line.
    if (CmdLineExactSwitch(name)) t.*std::get<bool T::*>(prop) = true;
    break;
  case Form::AppendedInt: {
    const std::u16string value = CmdLineAppendedValue(name);
    if (value.empty()) break;
    // Text that is not an integer and values the rule refuses are both ignored: \"/FAR3\" sets
    // DefFAWinRange to 3, while \"/FAR7\" and \"/FARx\" change nothing.
    if (const auto v = ParseInt32(value); v && Accepts(row.rule, *v)) t.*std::get<int32_t T::*>(prop) = *v;
    break;
  }
  case Form::AppendedIntDef: {
    int32_t& target = t.*std::get<int32_t T::*>(prop);
    // The current value is passed as the default, so without the switch the property is assigned
    // to itself. \"/CANBAUD250\" sets 250; 300 is not a valid bit rate and is dropped.
    if (const int32_t v = CmdLineAppendedInt(name, target); Accepts(row.rule, v)) target = v;
    break;
  }
  case Form::AppendedFloat: {
    const std::u16string value = CmdLineAppendedValue(name);
    if (float v = 0; !value.empty() && TryStrToSingle(value, v)) t.*std::get<float T::*>(prop) = v;
    break;
  }
  case Form::AppendedLibrary: {
    // A library path keeps its case: Linux file names are case-sensitive.
    const std::u16string value = CmdLineAppendedValueAsGiven(name, true);
    if (value.empty()) break;
    // One path delimiter anywhere makes the value a path, which is kept as typed; a plain library
    // name is upper-cased.
    const bool isPath = std::any_of(value.begin(), value.end(), IsPathDelimiter);
    t.*std::get<std::u16string T::*>(prop) = isPath ? value : UpperCase(value);
    break;
  }
  case Form::AppendedFolder:
    if (auto value = CmdLineAppendedValueAsGiven(name, false); !value.empty())
      t.*std::get<std::u16string T::*>(prop) = std::move(value);
    break;
  case Form::IPAddress: {
    std::u16string& target = t.*std::get<std::u16string T::*>(prop);
    target = CmdLineIPAddress(name, target);
    break;
  }
  case Form::ComPortList:
    // The COM port list shares its switch name with the InterrogateCom flag. That row comes
    // earlier in the table, so the flag tested here already reflects the command line.
    if (t.InterrogateCom) CmdLineComPortList(name, t.*std::get<TStringList T::*>(prop));
    break;
  case Form::BaudRateList: CmdLineBaudRateList(name, t.*std::get<TStringList T::*>(prop)); break;
  case Form::Language: ApplyLanguageSwitch(t); break;
  case Form::PcAddress:
    // This switch wins over \"SENDADDR\": if both are given, the address is 254 and the other
    // value is not looked at. Both ways mark the address as set explicitly.
    if (CmdLineExactSwitch(u"UTPPCADDRUSAGE")) {
      t.ComOwnTAVOAddr = 254;
      t.ComOwnTAVOAddrSet = true;
    } else if (int32_t v = 0; CmdLineIntValue(name, v)) {
      t.ComOwnTAVOAddr = v;
      t.ComOwnTAVOAddrSet = true;
    }
    break;
  case Form::Bluetooth:
    // The bare switch turns the tunnel on and leaves PresetUTPBaudRate alone. With an appended
    // rate both are set, but only if the conversion gives a positive rate; otherwise neither
    // changes.
    if (CmdLineExactSwitch(name)) {
      t.UseBluetoothComTunnel = true;
    } else if (const std::u16string value = CmdLineAppendedValue(name); !value.empty()) {
      if (const int32_t rate = StrToEffectiveComBaudRate(value, 38400); rate > 0) {
        t.UseBluetoothComTunnel = true;
        t.PresetUTPBaudRate = rate;
      }
    }
    break;
  }
}

// Builds the path of a language file, \"LIB_DE.ZLF\" in ExeDDir for the prefix \"LIB_\" and the
// language \"DE\", for example. A file whose name differs only in case is preferred to a name that
// does not exist. When none is found the expected path is returned all the same, so a result that
// is not empty does not prove that the file exists.
std::u16string LanguageFilePath(std::u16string_view language, std::u16string_view prefix) {
  if (language.empty()) return {};
  const std::u16string name = std::u16string(prefix) + std::u16string(language) + u".ZLF";
  std::u16string found = FindFileIgnoringCase(ExeDDir, name);
  return found.empty() ? ExeDDir + name : found;
}

} // namespace

// ---- TTavoIni ------------------------------------------------------------------------------

TTavoIni::TTavoIni() {
  // The three passes must stay in this order: each later one uses the values so far as its
  // fallbacks, which gives the command line the last word.
  ReadDefaults();
  ReadIniFile();
  ReadCmdLine();
  // Done after the command line because \"/L\" may change either member. With support off the name
  // is dropped, and both paths below become empty.
  if (!LanguageSupport) LanguageName.clear();
  LanguageLibFilePath = LanguageLibFilePathOf(LanguageName);
  LanguageApplFilePath = LanguageApplFilePathOf(LanguageName);
  // Runs after all sources are read, so the limits hold for addresses from the file and from the
  // switches alike.
  ValidateAddresses();
  // Installed last, once every setting has its value. The procedure captures this object, so it
  // may only be called while the object lives.
  TavoIniFileWriteProc = [this] { WriteIniFileIfNotWritten(); };
}

TTavoIni::~TTavoIni() {
  // The destructor body runs before the members are destroyed, so the write procedure can still
  // read all settings. An empty procedure means that nothing is to be written.
  if (!TavoIniFileWriteProc) return;
  try {
    TavoIniFileWriteProc();
  } catch (...) {
    // An installed procedure that raises must not end the program at its end.
  }
}

std::u16string TTavoIni::IniFileName() const { return ApplDataDDir + ExeName + u".ini"; }

// Goes over all rows, including those without a key, so that properties set only by a switch have
// a defined start value too.
void TTavoIni::ReadDefaults() {
  for (const Row& row : kRows) ApplyDefault(*this, row);
}

// Takes over the keys that exist in the file; absent ones keep their defaults. If reading fails
// midway, a message is shown, the values read so far stay, and ReadFromIniFile is not set.
void TTavoIni::ReadIniFile() {
  const std::u16string path = IniFileName();
  if (!FileExists(path)) return;
  try {
    TZentIniFile ini(path, false, MaxSettingsFileSize);
    // The object is used only for reading here, so it must not write the file back when it goes.
    ini.SetReadOnly(true);
    // A stored language name turns language support on by itself. The row loop comes afterwards,
    // so an explicit LanguageSupport key overrides this.
    LanguageSupport = ini.ValueExists(u"Language", u"LanguageFileName");
    for (const Row& row : kRows)
      if (row.section && ini.ValueExists(row.section, row.key)) ReadKey(*this, ini, row);
    ReadFromIniFile = true;
  } catch (const std::exception& e) {
    ShowInformationBox(fromUtf8(e.what()));
  }
}

void TTavoIni::ReadCmdLine() {
  for (const Row& row : kRows)
    if (row.switchName) ApplySwitch(*this, row);
}

// The first entry of the interrogated ports, or an empty text when the list is empty.
std::u16string TTavoIni::InterrogatedComPort() const {
  return InterrogatedComPorts.Empty() ? std::u16string() : InterrogatedComPorts[0];
}

// Replaces the whole list, not just its first entry; an empty value leaves the list empty. The
// list is what gets stored, so other ports chosen earlier are lost at the next write.
void TTavoIni::SetInterrogatedComPort(const std::u16string& value) {
  InterrogatedComPorts.Clear();
  if (!value.empty()) InterrogatedComPorts.Add(value);
}

std::u16string TTavoIni::ComBaudRateStrInterrogationIBIS() const {
  return ComBaudRateStrsInterrogationIBIS.Empty() ? std::u16string() : ComBaudRateStrsInterrogationIBIS[0];
}

// Like the COM port setter, this reduces the list to the one rate given, or to nothing for an
// empty text.
void TTavoIni::SetComBaudRateStrInterrogationIBIS(const std::u16string& value) {
  ComBaudRateStrsInterrogationIBIS.Clear();
  if (!value.empty()) ComBaudRateStrsInterrogationIBIS.Add(value);
}

std::u16string TTavoIni::GetVantelListenIPAddressStr() const {
  if (IsLocalIPAddressStr(IPAddressStr)) return IPAddressStr;
  if (!LocalIPAddressStrs.Empty()) return LocalIPAddressStrs[0];
  return u"0.0.0.0";
}

// Clamps each address on its own to 1..239: 0 and negative values become 1, and 240 or more
// becomes 239.
void TTavoIni::ValidateAddresses() {
  for (int32_t* a : {&ComMinDevAddrInterrogation, &ComMaxDevAddrInterrogation}) {
    if (*a <= 0) *a = 1;
    if (*a >= 240) *a = 239;
  }
}

// Falls back to the user's documents folder when the stored folder is empty or no longer a
// directory. The error code overload keeps an unreachable path from raising; it simply counts as
// not being a directory.
void TTavoIni::ValidateLastSignalFolder() {
  std::error_code ec;
  if (LastSignalFolder.empty() || !fs::is_directory(toUtf8(LastSignalFolder), ec)) LastSignalFolder = UserDocsDDir;
}

// Limits the flags to the mask and rebuilds bit 0. With suppression, forced or by the setting, all
// mask bits except bit 0 are set; otherwise the remaining bits are kept and bit 0 is added, even
// if the mask lacks it. With mask 0x0F and flags 0x15 the first step leaves 0x04; suppression then
// gives 0x0E, no suppression 0x05.
void TTavoIni::ApplyLumo4IdleStateSuppression(bool force, uint32_t mask, uint32_t& flags) const {
  flags = (flags & ~uint32_t{1}) & mask;
  if (force || SuppressLUMO4IdleState) flags |= mask & ~uint32_t{1};
  else flags |= 1;
}

// Puts the rows of one writer into the ini object in table order. It does not update the file
// itself; WriteIniFile calls UpdateFile afterwards.
void TTavoIni::WriteKeys(TZentIniFile& ini, TTavoIniWriter writer) const {
  for (const Row& row : kRows) {
    if (!row.section || !(row.writers & writer)) continue;
    // Skipping the row leaves the key in the file as it is, so a name that was merely read, or
    // cleared because support is off, does not overwrite the stored one.
    if ((row.writers & OnlyWhenSelected) && !LanguageSelected) continue;
    WriteKey(*this, ini, row);
  }
}

// Writes the rows marked for IniWriterOwn and reports a failure in a message box instead of
// raising. WrittenToIniFile is set only on success, so after a failure WriteIniFileIfNotWritten
// tries again.
void TTavoIni::WriteIniFile() {
  try {
    TZentIniFile ini(IniFileName(), false, MaxSettingsFileSize);
    try {
      WriteKeys(ini, IniWriterOwn);
      ini.UpdateFile();
    } catch (...) {
      ini.SetReadOnly(true); // no second, silent attempt when the object goes
      throw;
    }
  } catch (const std::exception& e) {
    ShowInformationBox(fromUtf8(e.what()));
    return;
  }
  WrittenToIniFile = true;
}

// After one successful write this does nothing, even if settings have changed since; code that
// needs later changes stored calls WriteIniFile directly.
void TTavoIni::WriteIniFileIfNotWritten() {
  if (!WrittenToIniFile) WriteIniFile();
}

// Clears the list first so that a repeated call does not pile up entries. The length is determined
// last, when all rates are in the list.
void FillComBaudRateStrs() {
  ComBaudRateStrs.Clear();
  for (int32_t rate : {1200, 2400, 4800, 9600, 14400, 19200, 38400}) ComBaudRateStrs.Add(EffectiveComBaudRateStr(rate));
  ComBaudRateStrs.DetermineMaxZentComBaudRateStrLen();
}

// ---- Language files ------------------------------------------------------------------------

std::u16string FindFileIgnoringCase(const std::u16string& dDir, std::u16string_view name) {
  std::error_code ec;
  const std::u16string exact = JoinPath(dDir, name);
  if (fs::is_regular_file(toUtf8(exact), ec)) return exact;
  std::vector<std::string> matches;
  // The error code is tested before each step, so a folder that cannot be opened or read on ends
  // the loop without raising. The increment sets the code anew, so a failed check of one entry
  // skips only that entry.
  for (fs::directory_iterator it(toUtf8(dDir.empty() ? u"." : dDir), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && SameText(fromUtf8(it->path().filename().string()), name))
      matches.push_back(it->path().filename().string());
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end()); // the same file on every run
  // Several names can match where file names are case-sensitive: of \"lib_de.zlf\" and
  // \"Lib_de.zlf\" the second is taken, since upper-case letters sort first.
  return JoinPath(dDir, fromUtf8(matches.front()));
}

std::u16string LanguageLibFilePathOf(std::u16string_view language) { return LanguageFilePath(language, u"LIB_"); }

std::u16string LanguageApplFilePathOf(std::u16string_view language) {
  return LanguageFilePath(language, ExeName + u"_");
}

// A language counts as present only with both its library file and its application file; an empty
// name is never present.
bool LanguageFilesExist(std::u16string_view language) {
  return !language.empty() && FileExists(LanguageLibFilePathOf(language)) && FileExists(LanguageApplFilePathOf(language));
}

// Returns what follows \"LIB_\" in the name without its extension, so \"LIB_DE.ZLF\" gives \"DE\".
// The result is empty if the marker does not occur.
std::u16string LanguageNameOfLibFile(std::u16string_view fileName) {
  const std::u16string base = FileNameWithoutExt(fileName);
  const size_t at = base.find(u"LIB_");
  return at == std::u16string::npos ? std::u16string() : base.substr(at + 4);
}

// Cuts the name at its first dot and raises a leading a..z to upper case: \"english.v2\" becomes
// \"English\". Without a dot, find returns npos and the minimum takes the whole name. Other first
// letters stay unchanged.
std::u16string LanguageDisplayName(std::u16string_view language) {
  std::u16string name(language.substr(0, std::min(language.find(u'.'), language.size())));
  if (!name.empty() && name[0] >= u'a' && name[0] <= u'z') name[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
  return name;
}

// Lists the display names of the languages in ExeDDir that have both files, sorted. The library
// files drive the search, and the application file is checked for each of them.
TStringList LanguageChoiceNames() {
  TStringList names;
  names.SetSorted(true);
  std::error_code ec;
  for (fs::directory_iterator it(toUtf8(ExeDDir.empty() ? u"." : ExeDDir), ec), end; !ec && it != end; it.increment(ec)) {
    const std::u16string fileName = fromUtf8(it->path().filename().string());
    // Eight characters are the four of \"LIB_\" plus the four of \".ZLF\". The length test keeps
    // both substrings within the name and apart from each other, so it must come before them.
    // \"LIB_.ZLF\" passes here and is dropped below for its empty language.
    if (!it->is_regular_file(ec) || fileName.size() < 8 || !SameText(fileName.substr(0, 4), u"LIB_") ||
        !SameText(fileName.substr(fileName.size() - 4), u".ZLF"))
      continue;
    const std::u16string language = LanguageNameOfLibFile(fileName);
    if (!language.empty() && FileExists(LanguageApplFilePathOf(language))) names.Add(LanguageDisplayName(language));
  }
  return names;
}

} // namespace pendlor::foundation
