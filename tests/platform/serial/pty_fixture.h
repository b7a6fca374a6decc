#pragma once
// A pseudo-terminal pair standing in for a cable to the unit, linked as COM7 under a fresh
// $QUORVEX_HOME. The test plays the unit on the master side.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::serial::testing {

class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& Path() const { return path_; }
    // Makes $QUORVEX_HOME/devices/com<n> a link to target.
    void LinkComPort(int n, const std::string& target) const;

private:
    std::string path_;
};

class PtyFixture : public ::testing::Test {
protected:
    static constexpr int kComPort = 7;

    void SetUp() override;
    void TearDown() override;

    // Closes the master: the slave side sees its device vanish.
    void CloseMaster();
    void MasterWrite(const std::vector<uint8_t>& bytes);
    // Reads from the master until count bytes came or timeout_ms passed.
    std::vector<uint8_t> MasterRead(size_t count, int timeout_ms = 2000);

    TempHome home_;
    int master_ = -1;
    std::string slave_path_;
};

}  // namespace quorvex::serial::testing
