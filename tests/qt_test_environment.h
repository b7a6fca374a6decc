#pragma once
// One QApplication for a test program, made before the first test and destroyed after the
// last: widgets need it, and it must go before the program's statics (QTest's pointing device)
// and be freed (the leak checker of the sanitizer build). Include it in one source file.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace quorvex::qt_testing {

class QtTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "qt_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] inline const auto* const kQtTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

}  // namespace quorvex::qt_testing
