// The test programs of the windows: the common test headers and the common Qt headers.
#include "TestCommon.h"
#include "WidgetsCommon.h"
