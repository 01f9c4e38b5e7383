#pragma once

// The Qt application object that the program's port objects need, made once per benchmark binary.
#include <QCoreApplication>

namespace zent::bench {

inline void EnsureCoreApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

} // namespace zent::bench
