/*
 * Checks how the link scans the fake platform's serial ports, picks and opens one, and keeps its
 * choice in an ini file. Each fixture is given the port numbers that exist; construction scans
 * them, picks the lowest and leaves it closed. The settings tests go through a real ini file in
 * the temp folder, so LoadSettings and SaveSettings meet actual disk contents.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/link_texts.h"
#include "platform/ini_file.h"
#include "support/link_fixture.h"

namespace qv {
namespace {

// Gives each test its own ini path from the run's random seed and the test name, removing any
// leftover before use and the file again afterwards, so runs never see each other's settings.
class IniOnDisk {
 public:
  IniOnDisk() {
    path_ = std::filesystem::temp_directory_path() /
            ("qv-port-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
    std::filesystem::remove(path_);
  }
  ~IniOnDisk() { std::filesystem::remove(path_); }
  // Each call makes a new TIniFile on the same path, so a read through a second object shows what
  // reached the file.
  TIniFile Open() { return TIniFile(path_); }

 private:
  std::filesystem::path path_;
};

TEST(PortManager, ScanFindsPresentPortsAndPicksTheLowest) {
  test::LinkFixture f({3, 5});
  EXPECT_EQ(f.link->PortCount, 2);
  EXPECT_EQ(f.link->FirstFreePort(), 3);
  EXPECT_EQ(f.link->PortNumber, 3);
  EXPECT_FALSE(f.link->PortOpen) << "construction leaves the port closed";
  EXPECT_TRUE(f.messages.shown.empty());
  EXPECT_EQ(f.link->SectionName, "RS232");
  EXPECT_EQ(f.link->BaudRate, 115200u);
  EXPECT_EQ(f.link->StopBits, 2);
}

TEST(PortManager, PortHeldByAnotherProgramCountsAsAbsent) {
  test::LinkFixture f({3, 5});
  // Another program's hold makes the rescan treat port 3 as absent, so the first free port moves
  // on to 5.
  f.Line(3).held_elsewhere = true;
  f.link->ScanPorts();
  EXPECT_FALSE(f.link->PortPresent[3]);
  EXPECT_EQ(f.link->FirstFreePort(), 5);
}

TEST(PortManager, LoadSettingsOpensTheSavedPortOrFallsBack) {
  IniOnDisk disk;
  {
    test::LinkFixture f({3, 5});
    TIniFile ini = disk.Open();
    ini.WriteInteger("RS232", "Port", 5);
    f.link->LoadSettings(ini);
    EXPECT_EQ(f.link->PortNumber, 5);
    EXPECT_TRUE(f.link->PortOpen);
    EXPECT_TRUE(f.Line(5).is_open);
  }
  {
    test::LinkFixture f({3, 5});
    TIniFile ini = disk.Open();
    // 7 is not present, so the number falls back to 3, and the later save then writes 3, not 7.
    ini.WriteInteger("RS232", "Port", 7);
    f.link->LoadSettings(ini);
    EXPECT_EQ(f.link->PortNumber, 3);
    EXPECT_FALSE(f.link->PortOpen) << "COM7's own open fails";
    EXPECT_FALSE(f.Line(3).is_open);
    f.link->SetActive(true);
    EXPECT_TRUE(f.Line(3).is_open);
    f.link->SaveSettings(ini);
    EXPECT_EQ(disk.Open().ReadInteger("RS232", "Port", 0), 3);
    EXPECT_TRUE(f.messages.shown.empty());
  }
}

TEST(PortManager, NoPortAtAllShowsTheMessageOnce) {
  IniOnDisk disk;
  // With no port at all, construction already shows the no-free-port error once and leaves
  // PortNumber 0; loading without a key adds no second message, while asking for port 4 does.
  test::LinkFixture f(std::vector<int>{});
  EXPECT_EQ(f.messages.Errors(), (std::vector<std::string>{texts::kNoFreePort}));
  EXPECT_EQ(f.link->PortNumber, 0);
  TIniFile ini = disk.Open();
  f.link->LoadSettings(ini);  // no key: default 0, OpenPort(0) does nothing
  EXPECT_EQ(f.messages.Errors().size(), 1u);
  f.link->OpenPort(4);
  EXPECT_EQ(f.messages.Errors().size(), 2u) << "asking for a port when none exists";
}

TEST(PortManager, OpenPortOfZeroOrBelowDoesNothing) {
  test::LinkFixture f({3});
  for (int n : {0, -1}) {
    f.link->OpenPort(n);
    EXPECT_EQ(f.link->PortNumber, 3);
    EXPECT_FALSE(f.link->PortOpen);
  }
  EXPECT_TRUE(f.messages.shown.empty());
}

TEST(PortManager, PortNumbersAbove32AreAbsent) {
  test::LinkFixture f({3});
  f.link->OpenPort(40);
  EXPECT_EQ(f.link->PortNumber, 3);
  EXPECT_FALSE(f.link->PortOpen);
}

TEST(PortManager, OpenAppliesLineSettingsAndReopensAfresh) {
  test::LinkFixture f({2});
  // Activating twice reopens instead of keeping the open port: the second open closes the first,
  // giving 2 opens and 1 close, and each open purges rx and raises DTR again.
  f.link->SetActive(true);
  f.link->SetActive(true);
  auto& line = f.Line(2);
  EXPECT_EQ(line.opens, 2);
  EXPECT_EQ(line.closes, 1) << "one port held at a time";
  EXPECT_EQ(line.rx_purges, 2);
  EXPECT_EQ(line.dtr_raised, 2);
  EXPECT_TRUE(line.immediate_timeouts);
  // 1048576 bytes is a receive queue of 1 MiB.
  EXPECT_EQ(line.rx_queue, 1048576u);
  EXPECT_EQ(line.settings.baud_rate, 115200u);
  EXPECT_EQ(line.settings.data_bits, 8);
  EXPECT_EQ(line.settings.stop_bits, 2);
  f.link->SetActive(false);
  EXPECT_FALSE(line.is_open);
  EXPECT_EQ(f.link->PortNumber, 2) << "the number survives a close";
}

TEST(PortManager, BaudRateIsReadBack) {
  test::LinkFixture f({2});
  // While closed, the asked rate is kept as is; once open, BaudRate shows what the driver reports,
  // so a driver settling on 57600 outweighs both the earlier and a later request for 115200.
  f.link->SetBaudRate(115200);
  EXPECT_EQ(f.link->BaudRate, 115200u) << "closed port keeps the asked rate";
  f.Line(2).driver_baud = 57600;
  f.link->SetActive(true);
  EXPECT_EQ(f.link->BaudRate, 57600u);
  f.link->SetBaudRate(115200);
  EXPECT_EQ(f.link->BaudRate, 57600u) << "the rate the driver really took";
}

}  // namespace
}  // namespace qv
