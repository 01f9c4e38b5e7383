#pragma once

// The program-wide values that a foundation test points at a folder of its own, put back when
// the test ends: the program's folders and name, the PC's COM ports and the command line.

#include <string>
#include <vector>

#include "pendlor/comm/UnitZentComPort.h"
#include "pendlor/foundation/StringList.h"
#include "pendlor/foundation/UnitZentSystem.h"

namespace zent::testing {

class SavedProgramValues {
public:
  SavedProgramValues()
      : fValues{pendlor::foundation::ExeDDir, pendlor::foundation::ExeName, pendlor::foundation::ApplDataDDir,
                pendlor::foundation::UserDocsDDir},
        fPorts(pendlor::comm::ComPortNames), fParams(pendlor::foundation::CmdLineParams()) {}
  ~SavedProgramValues() {
    pendlor::foundation::SetCmdLineParams(fParams);
    pendlor::foundation::ExeDDir = fValues[0];
    pendlor::foundation::ExeName = fValues[1];
    pendlor::foundation::ApplDataDDir = fValues[2];
    pendlor::foundation::UserDocsDDir = fValues[3];
    static_cast<pendlor::foundation::TStringList&>(pendlor::comm::ComPortNames) = fPorts;
  }
  SavedProgramValues(const SavedProgramValues&) = delete;
  SavedProgramValues& operator=(const SavedProgramValues&) = delete;

private:
  std::vector<std::u16string> fValues;
  pendlor::foundation::TStringList fPorts;
  std::vector<std::u16string> fParams;
};

} // namespace zent::testing
