/*
 * Tests the search for the device's serial port and the two parsers it relies on. One parser reads
 * a port number from a friendly name's markers; the other takes the port the system gave a
 * registry entry. Search pairs a LinkFixture with a FakeRegistry: the fixture's simulated platform
 * decides which ports exist, which are held and which were opened. Search::Run calls
 * FindDevicePort over them. ExpectFound then checks either the port left open at 115200 baud, or
 * the single not-seen error with no port open. The cases fix the order of passes: entries with the
 * vendor marker first, then ports the system gave an entry, COM1 to COM99 only.
 */
#include <gtest/gtest.h>

#include "common/exception.h"
#include "fake_views.h"
#include "link/link_texts.h"
#include "shell/device_discovery.h"
#include "shell/friendly_name.h"
#include "support/link_fixture.h"

namespace qv {
namespace {

// The vendor and port markers must match in exact case. The first COM in the name counts, and at
// most two characters are read, so "(COM123)" gives 12 and "COM5 (COM7)" gives 5. A sign is read
// as part of the number, so COM0 and COM-5 come back as they are.
TEST(FriendlyName, PortNumberFromTheMarkers) {
  struct Case {
    const char* name;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"Holtek USB Virtual Serial (COM7)", 7},
      {"Holtek USB Virtual Serial (COM12)", 12},
      {"Holtek (COM123)", 12},
      {"Holtek COM5 (COM7)", 5},
      {"Holtek (COM0)", 0},
      {"Holtek (COM-5)", -5},
      {"USB Serial (COM4)", std::nullopt},
      {"HOLTEK (COM4)", std::nullopt},
      {"Holtek (com4)", std::nullopt},
      {"Holtek USB Virtual Serial", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PortOfFriendlyName(c.name), c.port) << c.name;
}

// When the characters after the first COM are no integer, the parse raises instead of returning
// nothing. The message quotes the text read, which is empty when the name ends at the marker.
TEST(FriendlyName, APortTextThatIsNoNumberRaises) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"Holtek COM Port (COM3)", "' ' is not a valid integer value"},
      {"Holtek COMx (COM3)", "'x' is not a valid integer value"},
      {"Holtek (COM", "'' is not a valid integer value"},
      {"Holtek COM-", "'-' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    try {
      PortOfFriendlyName(c.name);
      ADD_FAILURE() << c.name << ": no error raised";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

// A non-empty PortName wins over the name and is read regardless of case, but "COM07" is not taken
// and the name's port is used instead. The name must end in "(COMn)" exactly, with no trailing
// space. Unlike the marker parse, three digits are accepted here, so COM120 gives 120.
TEST(FriendlyName, ThePortTheSystemGaveAnEntry) {
  struct Case {
    const char* port_name;
    const char* friendly;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"COM7", "USB Serial Device (COM5)", 7},
      {"", "USB Serial Device (COM5)", 5},
      {"", "Последовательное устройство USB (COM12)", 12},
      {"", "USB Serial Device (COM120)", 120},
      {"com3", "", 3},
      {"COM07", "USB Serial Device (COM5)", 5},
      {"", "USB Serial Device (COM5) ", std::nullopt},
      {"", "USB Serial Device (Port 5)", std::nullopt},
      {"", "USB Serial Device (COM)", std::nullopt},
      {"", "USB Serial Device COM5)", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SystemPortOfEntry(c.port_name, c.friendly), c.port)
        << "'" << c.port_name << "', '" << c.friendly << "'";
}

using Entries = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Search {
  // Builds the link with the given ports present and the registry with the given entries.
  explicit Search(std::vector<int> ports, Entries entries) : link(std::move(ports)) {
    registry.entries = std::move(entries);
  }
  // auto_detect false stands for a port the user chose by hand, which the search leaves as it is
  // (see OffTouchesNothing).
  bool Run(bool auto_detect = true) {
    return FindDevicePort(auto_detect, *link.link, registry, instances);
  }
  test::LinkFixture link;
  test::FakeRegistry registry;
  // The instance names the search listed.
  std::vector<std::string> instances;
};

// The search left port n open at the link's baud rate, without a message; or, for n 0, found
// nothing, said so, and left no port open.
void ExpectFound(Search& s, int n, const char* name) {
  // Port 0 stands for "not found", since no case expects COM0 to be chosen.
  if (n != 0) {
    EXPECT_EQ(s.link.link->PortNumber, n) << name;
    EXPECT_TRUE(s.link.Line(n).is_open) << name;
    EXPECT_EQ(s.link.Line(n).settings.baud_rate, 115200u) << name;
    EXPECT_TRUE(s.link.messages.shown.empty()) << name;
  } else {
    // A failed search ends with exactly one error, the not-seen text, and leaves no port open.
    EXPECT_EQ(s.link.messages.Errors(), std::vector<std::string>{kDeviceNotSeen}) << name;
    EXPECT_FALSE(s.link.link->PortOpen) << name;
  }
}

TEST(FindDevicePort, ChoosesTheFirstEntryWhosePortIsPresent) {
  struct Case {
    const char* name;
    std::vector<int> ports;
    Entries entries;
    int port;  // 0: not found
  };
  // An entry whose port is absent or outside COM1..COM99 is passed over, and the next entry is
  // tried. When no entry carries the vendor marker, the port at the end of a name is taken in a
  // second pass.
  const Case cases[] = {
      {"COM3 listed first, only COM5 present",
       {5},
       {{"a", "Holtek (COM3)"}, {"b", "Holtek (COM5)"}},
       5},
      {"COM5 listed first, only COM5 present",
       {5},
       {{"a", "Holtek (COM5)"}, {"b", "Holtek (COM3)"}},
       5},
      {"both present: the first listed wins",
       {3, 5},
       {{"a", "Holtek (COM5)"}, {"b", "Holtek (COM3)"}},
       5},
      {"a two-digit port", {12}, {{"a", "Holtek USB (COM12)"}}, 12},
      // The entries are the device key's: where no name carries the markers, the second pass
      // takes the port that ends a name.
      {"markers in other letter case", {4}, {{"a", "HOLTEK (COM4)"}, {"b", "Holtek (com4)"}}, 4},
      {"no vendor marker", {4}, {{"a", "USB Serial (COM4)"}}, 4},
      {"no vendor marker and the port absent", {4}, {{"a", "USB Serial (COM7)"}}, 0},
      {"no port marker", {4}, {{"a", "Holtek USB Virtual Serial"}}, 0},
      {"no FriendlyName value", {4}, {{"a", std::nullopt}, {"b", "Holtek (COM4)"}}, 4},
      {"ports outside COM1..COM99 and absent ones are passed over",
       {1, 4},
       {{"a", "Holtek (COM0)"}, {"b", "Holtek (COM40)"}, {"c", "Holtek (COM4)"}},
       4},
      {"a port above COM32", {1, 40}, {{"a", "Holtek USB Virtual Com (COM40)"}}, 40},
      {"no instance at all", {4}, {}, 0},
  };
  for (const auto& c : cases) {
    Search s(c.ports, c.entries);
    // Run reports success exactly when a port is expected. Every entry's instance name is listed
    // even when an earlier entry matched, as the instances count shows.
    EXPECT_EQ(s.Run(), c.port != 0) << c.name;
    EXPECT_EQ(s.instances.size(), c.entries.size()) << c.name;
    ExpectFound(s, c.port, c.name);
  }
}

// A production line's search passes over a port that another program holds and goes on; the
// established search ends at it (on Linux, whose scan sees a held port) and the job then says why
// the port cannot be had. Windows' scan already counts a held port as absent.
TEST(FindDevicePort, HeldPortsArePassedOverOnlyWhenAsked) {
  struct Case {
    const char* name;
    // True makes the simulated scan report held ports as present, as the POSIX scan does; false
    // makes it count them absent, as Windows' scan does.
    bool posix_probe;
    // Ports another program has open.
    std::vector<int> held;
    HeldPorts mode;
    int port;  // 0: not found
    // Whether the chosen port ends up open: the established search chooses a held port without
    // opening it.
    bool open;
  };
  const Case cases[] = {
      {"established search, POSIX scan", true, {3}, HeldPorts::kTake, 3, false},
      {"line's search, POSIX scan", true, {3}, HeldPorts::kPassOver, 5, true},
      {"line's search, every port held", true, {3, 5}, HeldPorts::kPassOver, 0, false},
      {"established search, Windows scan", false, {3}, HeldPorts::kTake, 5, true},
      {"line's search, Windows scan", false, {3}, HeldPorts::kPassOver, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Search s({3, 5}, {{"a", "Holtek (COM3)"}, {"b", "Holtek (COM5)"}});
    s.link.platform.held_ports_present = c.posix_probe;
    for (int n : c.held)
      s.link.Line(n).held_elsewhere = true;
    bool found = FindDevicePort(true, *s.link.link, s.registry, s.instances, c.mode);
    EXPECT_EQ(found, c.port != 0);
    if (found) {
      EXPECT_EQ(s.link.link->PortNumber, c.port);
    }
    // On POSIX, the established search ends at held COM3 with success and no message, leaving the
    // job to say why the port cannot be opened.
    EXPECT_EQ(s.link.link->PortOpen, c.open);
    EXPECT_EQ(s.link.messages.Errors(),
              found ? std::vector<std::string>{} : std::vector<std::string>{kDeviceNotSeen});
  }
}

// Only "another program holds it" is passed over: a port this user may not open ends the search,
// so the job names that reason instead of the device seeming absent.
TEST(CandidateTaken, ByWhatTheOpenOfThePortSaid) {
  // busy stands for another program holding the port; denied stands for a port this user may not
  // open.
  const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  struct Case {
    CandidateOpen result;
    HeldPorts mode;
    bool taken;
  };
  // CandidateTaken(5, ...) asks whether the open on COM5 ends the search. An open on COM5 does,
  // and so does busy under kTake. Busy under kPassOver does not, but denied does even under
  // kPassOver. A result on another port, or on none, is not taken.
  const Case cases[] = {
      {{5, true, {}}, HeldPorts::kPassOver, true},
      {{5, false, busy}, HeldPorts::kPassOver, false},
      {{5, false, busy}, HeldPorts::kTake, true},
      {{5, false, denied}, HeldPorts::kPassOver, true},
      {{3, false, {}}, HeldPorts::kTake, false},  // COM5 absent: the manager fell back to COM3
      {{0, false, {}}, HeldPorts::kPassOver, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CandidateTaken(5, c.result, c.mode), c.taken)
        << c.result.port_number << " " << c.result.open << " " << c.result.error.message();
  }
}

// Windows' own USB serial driver names the device in the system's words, without "Holtek": the
// second pass takes the port the system gave each entry of the device key.
TEST(FindDevicePort, TheSystemsOwnDriverIsFoundByThePortItGaveTheEntry) {
  struct Case {
    const char* name;
    std::vector<int> ports;
    Entries entries;
    std::map<std::string, std::string> port_names;
    int port;  // 0: not found
  };
  // PortName wins over the name's own port, so "(COM5)" with PortName COM7 gives 7. An entry with
  // the vendor marker wins even when listed after a system-named one. A port above COM99 is not
  // taken, even though the name parse reads 120.
  const Case cases[] = {
      {"an English name", {5}, {{"a", "USB Serial Device (COM5)"}}, {}, 5},
      {"a Russian name", {5}, {{"a", "Последовательное устройство USB (COM5)"}}, {}, 5},
      {"PortName", {7}, {{"a", "USB Serial Device"}}, {{"a", "COM7"}}, 7},
      {"PortName before the name's port",
       {5, 7},
       {{"a", "USB Serial Device (COM5)"}},
       {{"a", "COM7"}},
       7},
      {"one port absent",
       {5},
       {{"a", "USB Serial Device (COM3)"}, {"b", "USB Serial Device (COM5)"}},
       {},
       5},
      {"an entry with Holtek still wins",
       {5, 7},
       {{"a", "USB Serial Device (COM5)"}, {"b", "Holtek USB Virtual Com (COM7)"}},
       {},
       7},
      {"above COM32", {40}, {{"a", "USB Serial Device (COM40)"}}, {{"a", "COM40"}}, 40},
      {"above COM99", {5}, {{"a", "USB Serial Device (COM120)"}}, {}, 0},
      {"no port at all", {5}, {{"a", "USB Serial Device"}, {"b", std::nullopt}}, {}, 0},
  };
  for (const auto& c : cases) {
    Search s(c.ports, c.entries);
    // port_names feeds Details, where the second pass finds the system's PortName.
    s.registry.port_names = c.port_names;
    // Clears earlier messages, so only this search's messages are checked.
    s.link.messages.shown.clear();
    EXPECT_EQ(s.Run(), c.port != 0) << c.name;
    ExpectFound(s, c.port, c.name);
  }
}

// An absent port is passed over without an open, so the port the link holds is not changed for
// the lowest one found, as OpenPort would change it.
TEST(FindDevicePort, TheSecondPassOpensNoAbsentPort) {
  Search s({3}, {{"a", "USB Serial Device (COM5)"}});
  // The link already names COM3, which is present, while COM5, the only candidate, is absent.
  s.link.link->PortNumber = 3;
  s.link.messages.shown.clear();
  EXPECT_FALSE(s.Run());
  EXPECT_EQ(s.link.link->PortNumber, 3);
  // No open was tried on COM3, so the link's port was not moved to it.
  EXPECT_EQ(s.link.Line(3).opens, 0);
}

TEST(FindDevicePort, OffTouchesNothing) {
  Search s({3, 5}, {{"a", "Holtek (COM5)"}});
  // A port the user chose is open before the search.
  s.link.link->OpenPort(3);
  // The probe count is taken after the open, so only probes made by the search would change it.
  int probes = s.link.platform.probes;
  EXPECT_TRUE(s.Run(false));
  EXPECT_EQ(s.link.platform.probes, probes) << "no port scan";
  EXPECT_EQ(s.registry.listings, 0) << "no registry access";
  EXPECT_EQ(s.link.link->PortNumber, 3);
  EXPECT_TRUE(s.link.link->PortOpen) << "the port held stays as it was";
}

TEST(FindDevicePort, RescansThePortsBeforeEachSearch) {
  Search s({3}, {{"a", "Holtek (COM5)"}});
  EXPECT_FALSE(s.Run());
  // The first search failed because COM5 was absent; adding it now shows each search scans the
  // ports anew rather than using a list fixed when the link was made.
  s.link.platform.AddPort(5);
  s.link.messages.shown.clear();
  EXPECT_TRUE(s.Run()) << "a device plugged in since the link was made is found";
  EXPECT_EQ(s.link.link->PortNumber, 5);
}

TEST(FindDevicePort, WithNoPortAtAllEachCandidateSaysSoThenTheSearchFails) {
  Search s({}, {{"a", "Holtek (COM3)"}, {"b", "Holtek (COM5)"}});
  s.link.messages.shown.clear();
  EXPECT_FALSE(s.Run());
  // With no port present, each of the two candidates yields the no-free-port text, then the search
  // ends with the not-seen text: three errors in that order.
  EXPECT_EQ(s.link.messages.Errors(),
            (std::vector<std::string>{texts::kNoFreePort, texts::kNoFreePort, kDeviceNotSeen}));
}

TEST(FindDevicePort, AnUnreadableEntryEndsTheSearchWithItsError) {
  struct Case {
    const char* name;
    std::string friendly;
    std::string message;
  };
  const Case cases[] = {
      {"port text no number", "Holtek COM Port (COM3)", "' ' is not a valid integer value"},
      {"FriendlyName not text", "!", "Invalid data type for 'FriendlyName'"},
  };
  for (const auto& c : cases) {
    // The unreadable entry comes before a good one on present COM3, showing the error stops the
    // search before COM3 is tried.
    Search s({3}, {{"a", c.friendly}, {"b", "Holtek (COM3)"}});
    // Taken after the fixture is built, so only opens made by the search would count.
    int opens = s.link.Line(3).opens;
    try {
      s.Run();
      ADD_FAILURE() << c.name << ": no error raised";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
    // Only instance a was read, so the search stopped before b.
    EXPECT_EQ(s.registry.read, std::vector<std::string>{"a"}) << c.name << ": later names unread";
    EXPECT_EQ(s.link.Line(3).opens, opens) << c.name << ": nothing opened";
    EXPECT_TRUE(s.link.messages.shown.empty()) << c.name;
  }
}

}  // namespace
}  // namespace qv
