/*
 * Holds the main window's display texts as one numbered table and copies them into fMsgs, where
 * the other parts of the form fetch them by number through GetMsg. A text's number is its position
 * in the array, counted from 0, so the callers and the language files both depend on the order.
 * Many entries are only fragments that callers join around a value or a path, which is why some
 * begin or end with a space. A text can be reworded in place, but inserting or removing one in the
 * middle would give each later text a new number.
 */
#include "pendlor/windows/UnitFormMain.h"

namespace pendlor::windows {

// By number: a language file translates an entry under its number.
const std::array<const char16_t*, MainMsgCount> MainMsgTexts = {
    u"No.", // 0
    u"File Name", // 1
    u"Door open", // 2
    u"Door closed", // 3
    u"Period", // 4
    u"TAVO In", // 5
    u"TAVO Out", // 6
    u"Manual In", // 7
    u"Manual Out", // 8
    u"Remarks", // 9
    u"", // 10
    u"", // 11
    u"Is starting...", // 12
    u"Waiting for door opening...", // 13
    u"Door open, waiting for count result...", // 14
    u"Is stopping...", // 15
    u"Stopped", // 16
    u"Element combination ", // 17
    u"Function area address ", // 18
    u"Elem.", // 19
    u"Amplitude", // 20
    u"Protocol directory: ", // 21
    u"Protocol directory \"", // 22
    u"\" could not be created.", // 23
    u"Probably analyzer is connected to PC COM interface via 2-wire RS-485 bus or J1708 bus.", // 24
    u"If PC COM interface is used, analyzer has to be connected via its RS-232 service interface.", // 25
    u"B47C(L) firmware is based upon TAVO Cantu version ", // 26
    u".", // 27
    u"For TAVO systems with B47C(L) analyzer support of UTP installation mode comprising", // 28
    u"all function areas of analyzer starts with TAVO Cantu version ", // 29
    u".", // 30
    u"To perform TAVO test rides PC COM interface can be used only for TAVO systems with B47S analyzer.", // 31
    u"For TAVO systems with B47C(L) analyzer CANusb adapter has to be connected directly to CAN TAVO bus.", // 32
    u"B47 firmware is based upon TAVO Cantu version ", // 33
    u".", // 34
    u"For TAVO systems with B47S analyzer support of automatic query", // 35
    u"of counting results starts with TAVO Cantu version ", // 36
    u".", // 37
    u"B47 firmware is based upon TAVO Cantu version ", // 38
    u".", // 39
    u"For TAVO systems with B47C(L) analyzer support of Pendlor", // 40
    u"starts with TAVO Cantu version ", // 41
    u".", // 42
    u"Pendlor was launched with following ini file option:", // 43
    u"As a result registration of counting results", // 44
    u"transmitted on CAN TAVO bus is not possible.", // 45
    u"B47 firmware is based upon TAVO Cantu version ", // 46
    u".", // 47
    u"For TAVO CAN basic systems support of Pendlor", // 48
    u"starts with TAVO Cantu version ", // 49
    u".", // 50
    u"Error occurred on start of UTP installation mode.", // 51
    u"Error code: ", // 52
    u"Error occurred on stop of UTP installation mode.", // 53
    u"Installation mode objects could not be created.", // 54
    u"Directory \"", // 55
    u"\" does not exist.", // 56
    u"Report", // 57
    u"Customer/Project", // 58
    u"Location/Route", // 59
    u"Vehicle type", // 60
    u"Manufacturer", // 61
    u"Number plate", // 62
    u"Analyzer product name", // 63
    u"Device number", // 64
    u"Firmware", // 65
    u"Remarks", // 66
    u"Door", // 67
    u"Type", // 68
    u"Width in mm", // 69
    u"Height in mm", // 70
    u"Address", // 71
    u"Element combination", // 72
    u"Sums", // 73
    u"Passenger error", // 74
    u"Total result", // 75
    u"Write protocol file and report file ?", // 76
    u"New test ride", // 77
    u"Shutdown going on ...", // 78
    u"Protocol file and report file are written.", // 79
    u"This action may last a few seconds.", // 80
    u"Test ride cannot be continued because other analyzer is connected to PC.", // 81
    u"protocol file and report file were written at ", // 82
    u", duration ", // 83
    u"protocol file was read, duration ", // 84
    u"report file was read, duration ", // 85
    u"Door State Recording", // 86
    u"Error occurred on start of UTP door state scan.", // 87
    u"Error occurred on stop of UTP door state scan.", // 88
    u"Sensor count ", // 89
    u"Sensor 1", // 90
    u"Sensor 2", // 91
    u"Sensor 3", // 92
    u"Sensor 4", // 93
    u"Sensor 5", // 94
    u"Sensor 6", // 95
    u"Sensor 7", // 96
    u"Sensor 8", // 97
    u"Sensor count", // 98
    u"Test Ride (with UFF Recording)", // 99
    u"Verification Counting (without UFF Recording)", // 100
    u"Door State Controlled by PC (<F10> = open all, <F12> = close all)", // 101
    u"Test ride cannot be continued because other TAVO TESSEL system is connected to PC.", // 102
    u"Vehicle door no.", // 103
    u"Crane Runway Test", // 104
    u"No TAVO Function Area found.", // 105
    u"Unable to continue test ride.", // 106
    u"Unable to continue verification counting.", // 107
    u"Flag mismatch.", // 108
    u"Postprocessing done.", // 109
    u"Door state recording active.", // 110
    u"Function area count ", // 111
    u" too large.", // 112
    u"Only first 4 function areas will be used. Others ones are ignored.", // 113
    u"Querying TAVO TESSEL system", // 114
    u"Click to open", // 115
    u"Click to close", // 116
    u"TAVO TESSEL scan result file \"", // 117
    u"\" could not be written.", // 118
    u"Protocol file", // 119
    u"not found.", // 120
    u"Only first ", // 121
    u" function areas will be used. Others ones are ignored.", // 122
    u"Function area count is greater than ", // 123
    u".", // 124
    u"Use function keys <F5> or <F6> to increase or decrease function area offset for user interface.", // 125
    u"Sensor 9", // 126
    u"Sensor 10", // 127
    u"Sensor 11", // 128
    u"Sensor 12", // 129
    u"Sensor 13", // 130
    u"Sensor 14", // 131
    u"Sensor 15", // 132
    u"Sensor 16", // 133
    u"Sensor 17", // 134
    u"Sensor 18", // 135
    u"Sensor 19", // 136
    u"Sensor 20", // 137
    u"Sensor 21", // 138
    u"Sensor 22", // 139
    u"Sensor 23", // 140
    u"Sensor 24", // 141
    u"Sensor 25", // 142
    u"Sensor 26", // 143
    u"Sensor 27", // 144
    u"Sensor 28", // 145
    u"Sensor 29", // 146
    u"Sensor 30", // 147
    u"Sensor 31", // 148
    u"Sensor 32", // 149
    u"Door 1", // 150
    u"Door 2", // 151
    u"Door 3", // 152
    u"Door 4", // 153
    u"Door 5", // 154
    u"Door 6", // 155
    u"Door 7", // 156
    u"Door 8", // 157
    u"Door 9", // 158
    u"Door 10", // 159
    u"Door 11", // 160
    u"Door 12", // 161
    u"Door 13", // 162
    u"Door 14", // 163
    u"Door 15", // 164
    u"Door 16", // 165
    u"Vehicle category", // 166
    u"Entry", // 167
};

// Loads fMsgs in the order of the table, because Add receives only the text and the number comes
// from the sequence of calls. The array has MainMsgCount elements: one text too many does not
// compile, but one too few compiles and leaves a null pointer at the end, which the loop would
// hand to Add. So a new text goes behind the last entry, together with a raised MainMsgCount. With
// the present entries numbered 0 to 167, the next one would be 168 and the count 169.
void TFormMain::InitMainMsgs() {
  // Emptying the list first keeps numbers and positions equal when this runs a second time.
  // Without it the second set would be appended behind the first, so the list would grow by a
  // whole table and the earlier texts would stay in front. The other side of this is that anything
  // put into fMsgs before the call is lost, so translated texts have to go in afterwards.
  fMsgs.Clear();
  // Each entry is added without looking at its content, since leaving one out would shift the
  // rest. If entry 10 were skipped, "Is starting..." would move from 12 to 11, while
  // EnableRideButtonsAndStartingStatus would still ask for 12 and show the text about waiting for
  // door opening.
  for (const char16_t* text : MainMsgTexts) fMsgs.Add(text);
}

} // namespace pendlor::windows
