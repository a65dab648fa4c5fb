/*
 * Drives the link's port selection with a scripted dialog in place of the user, and checks which
 * ports it offers, which entry it preselects, the port number it keeps afterwards and whether that
 * port ends up open. Each case builds a fresh fixture with its own set of present ports, so open
 * counts and selections never carry over between cases.
 */
#include <gtest/gtest.h>

#include "link/link_texts.h"
#include "link/port_chooser.h"
#include "support/link_fixture.h"

namespace qv {
namespace {

// Answers the chooser as a user would: pick an entry (or leave it) and press OK or Cancel.
struct ScriptedChooser : TKV_RS232_SetNumDlg {
  // initial records the index the link preselected before pick can overwrite it; it stays at -2 if
  // the dialog is never shown, which sets it apart from the link's own -1 for no selection.
  bool ShowModal(const std::vector<std::string>& e, int& selected) override {
    shown++;
    entries = e;
    initial = selected;
    // A pick of -1 leaves the preselected index as it came, which is pressing OK on the current
    // entry.
    if (pick >= 0) selected = pick;
    return ok;
  }
  int pick = -1;
  bool ok = true;
  int shown = 0;
  int initial = -2;
  std::vector<std::string> entries;
};

TEST(PortChooser, OffersPresentPortsWithTheCurrentSelected) {
  struct Case {
    const char* name;
    int pick;
    bool ok;
    int port_after;
  };
  const Case cases[] = {
      {"OK without a change", -1, true, 4},
      {"COM1 and OK", 0, true, 1},
      {"Cancel", 0, false, 4},
  };
  for (const auto& c : cases) {
    test::LinkFixture f({1, 4});
    ScriptedChooser chooser;
    chooser.pick = c.pick;
    chooser.ok = c.ok;
    f.link->SetChooser(&chooser);
    f.link->OpenPort(4);
    // The port is closed before choosing, yet every case expects the resulting port open, so
    // SelectPort reopens whichever number it ends with; when nothing changes, the open count rises
    // by exactly one.
    f.link->SetActive(false);
    int opens_before = f.Line(4).opens;
    f.link->SelectPort();
    EXPECT_EQ(chooser.entries, (std::vector<std::string>{"COM1", "COM4"})) << c.name;
    // Ports 1 and 4 are present, so entry index 1 is COM4, the port opened just before.
    EXPECT_EQ(chooser.initial, 1) << c.name;
    EXPECT_EQ(f.link->PortNumber, c.port_after) << c.name;
    EXPECT_TRUE(f.Line(c.port_after).is_open) << c.name << ": reopened under the new number";
    if (c.port_after == 4) {
      EXPECT_EQ(f.Line(4).opens, opens_before + 1) << c.name;
    }
  }
}

// Up to COM99, where Windows puts a device on a laptop that has met many.
TEST(PortChooser, TwoDigitPortsConvertBack) {
  test::LinkFixture f({12, 40, 99});
  ScriptedChooser chooser;
  chooser.pick = 1;
  f.link->SetChooser(&chooser);
  f.link->PortNumber = 0;
  f.link->SelectPort();
  EXPECT_EQ(chooser.entries, (std::vector<std::string>{"COM12", "COM40", "COM99"}));
  EXPECT_EQ(chooser.initial, -1) << "a port number that is not present selects nothing";
  EXPECT_EQ(f.link->PortNumber, 40);
  EXPECT_TRUE(f.Line(40).is_open);
}

TEST(PortChooser, OkWithNothingSelectedKeepsThePort) {
  test::LinkFixture f({2, 3});
  ScriptedChooser chooser;
  f.link->SetChooser(&chooser);
  f.link->PortNumber = 9;
  f.link->SelectPort();
  EXPECT_EQ(f.link->PortNumber, 2) << "9 kept, then OpenPort falls back to the lowest present";
}

TEST(PortChooser, NoPortShowsOnlyTheMessage) {
  test::LinkFixture f({5});
  ScriptedChooser chooser;
  f.link->SetChooser(&chooser);
  // Construction found port 5, so PortNumber is already 5; with it removed, SelectPort has an
  // empty list and shows the error instead of the dialog, keeping the number.
  f.platform.RemovePort(5);
  f.link->SelectPort();
  EXPECT_EQ(chooser.shown, 0);
  EXPECT_EQ(f.messages.Errors(), (std::vector<std::string>{texts::kNoFreePort}));
  EXPECT_EQ(f.link->PortNumber, 5);
}

}  // namespace
}  // namespace qv
