#pragma once

// One QApplication for the window tests of a binary, made before the first test runs so that
// tests which only need an event loop find it too.

#include <QApplication>

#include <gtest/gtest.h>

namespace zent::testing {

class QtWidgetsEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }

private:
  int argc = 1;
  char name[16] = "tests";
  char* argv[2] = {name, nullptr};
};

inline ::testing::Environment* const qtWidgetsEnvironment = ::testing::AddGlobalTestEnvironment(new QtWidgetsEnvironment);

} // namespace zent::testing
