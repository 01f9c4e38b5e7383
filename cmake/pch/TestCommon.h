// The headers that nearly every test file parses: the standard library's common parts and
// GoogleTest. Precompiled once per build when ZENT_PRECOMPILE_HEADERS is on; every test file
// still includes what it uses itself.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
