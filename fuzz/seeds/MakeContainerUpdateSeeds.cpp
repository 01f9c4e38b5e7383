// Writes the seeds of the container-analysis fuzz target into the folder given as argument:
// containers with loader and FPGA files, parameters and sensor information, nested containers
// with a given and an unknown size, and a bare nested stream.
#include <cstdio>
#include <string>

#include "tests/vantel/lumo600/ContainerTestSupport.h"
#include "tools/lzmaenc/LzmaPack.h"

int main(int argc, char** argv) {
  using namespace zent::testing;
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  const std::vector<ContainerFile> files = {{"Lumo_Application_2.ldr", loaderFile(300, 1)},
                                            {"Lumo_Communication_7.ldr", loaderFile(200, 2)},
                                            {"fpga_00.bit", fpgaFile(0x5232)},
                                            {"fpga_01.bit", fpgaFile(0x5232, 40)}};
  bool ok = writeContainer(folder + "/full.l6fc", {true, files, {}, {{0x0A00, 0, {0xF4, 1}}}, {{3, 0xABCD}}});
  ok = writeContainer(folder + "/plain.l6fc", {false, files}) && ok;
  const std::string inner = folder + "/inner.tmp";
  ok = writeContainer(inner, {true, {files[0]}}) && ok;
  const auto bytes = fileBytes(inner);
  std::remove(inner.c_str());
  ok = writeContainer(folder + "/nested.l6fc", {false, {}, {lzmaPacked(bytes)}}) && ok;
  ok = writeContainer(folder + "/nestedff.l6fc", {false, {}, {lzmaPacked(bytes, true)}}) && ok;
  const auto stream = lzmaPacked(bytes);
  if (FILE* f = std::fopen((folder + "/stream.bin").c_str(), "wb")) {
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
  }
  return ok ? 0 : 1;
}
