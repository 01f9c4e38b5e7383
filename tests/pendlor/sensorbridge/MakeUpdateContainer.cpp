// Writes a firmware container for the bridge's update tests, which may not link the library's
// own container writer beside libVantel1.so:
//   make_update_container PATH APPLICATION_NAME APPLICATION_SIZE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/UpdateContainer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_update_container PATH APPLICATION_NAME APPLICATION_SIZE\n");
    return 2;
  }
  const auto size = static_cast<size_t>(std::strtoul(argv[3], nullptr, 10));
  return zent::testing::writeUpdateContainer(argv[1], argv[2], zent::testing::imageBytes(size, 5)) ? 0 : 1;
}
