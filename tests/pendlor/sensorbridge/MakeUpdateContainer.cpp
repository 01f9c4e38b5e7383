// Writes a firmware container for the bridge's update tests, which may not link the library's
// own container writer beside libVantel1.so:
//   make_update_container PATH APPLICATION_NAME APPLICATION_SIZE [hex]
// With "hex" the application is Intel HEX text of that many bytes, as the address-based update
// writes it into the sensors' flash; otherwise raw bytes, as the downloading update serves them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/HexText.h"
#include "tests/support/UpdateContainer.h"

int main(int argc, char** argv) {
  if ((argc != 4 && argc != 5) || (argc == 5 && std::string(argv[4]) != "hex")) {
    std::fprintf(stderr, "usage: make_update_container PATH APPLICATION_NAME APPLICATION_SIZE [hex]\n");
    return 2;
  }
  const auto size = static_cast<size_t>(std::strtoul(argv[3], nullptr, 10));
  std::vector<char> application = zent::testing::imageBytes(size, 5);
  if (argc == 5) {
    const std::string text =
        zent::testing::hexText({{0x1000, std::vector<uint8_t>(application.begin(), application.end())}});
    application.assign(text.begin(), text.end());
  }
  return zent::testing::writeUpdateContainer(argv[1], argv[2], application) ? 0 : 1;
}
