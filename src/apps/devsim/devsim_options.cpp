/*
 * Turns the device simulator's command line into Options and checks how the options combine.
 * ParseOptions walks the arguments once. It splits "--name=value" at the first '=', and otherwise
 * takes the next argument as the value of an option that needs one. Apply stores each value: it
 * range-checks numbers with ParseNumberText and parses fault rules into the device-wide plan or
 * into one unit's plan. After the loop come the rules that span options: --replay-timing needs
 * --replay, --replay excludes --fault and --units, and each unit fault needs a batch that holds
 * its unit. The first failure stops parsing and leaves its reason in error.
 */
#include "devsim_options.h"

#include <charconv>
#include <string_view>

#include "sim/unit_batch.h"

namespace qv::devsim {
namespace {

using sim::ParseNumberText;

// When ParseNumberText refuses the text or its limit max, target is left unchanged and error
// quotes the option and the text as given.
template <typename T>
bool SetNumber(const std::string& name, const std::string& value, uint64_t max, T& target,
               std::string& error) {
  uint64_t v = 0;
  if (!ParseNumberText(value, max, v)) {
    error = "bad value for " + name + ": '" + value + "'";
    return false;
  }
  target = static_cast<T>(v);
  return true;
}

// Options listed here need a value, given after '=' or as the next argument. Anything else except
// the flags is refused as unknown.
bool TakesValue(const std::string& name) {
  return name == "--link" || name == "--type" || name == "--version" || name == "--settings" ||
         name == "--settings-out" || name == "--baud" || name == "--program-ms" ||
         name == "--fault" || name == "--replay" || name == "--units" || name == "--unit-fault";
}

// --unit-fault K:RULE: the rule goes to unit K's own plan.
bool ApplyUnitFault(const std::string& value, Options& o, std::string& error) {
  // Splits at the first colon, so a rule that has colons of its own keeps them: "3:delay:ms=50"
  // gives unit 3 and the rule "delay:ms=50".
  size_t colon = value.find(':');
  uint64_t unit = 0;
  // Unit 0 is refused, so units run from 1 up to sim::kMaxUnits.
  if (colon == std::string::npos ||
      !ParseNumberText(std::string_view(value).substr(0, colon), sim::kMaxUnits, unit) ||
      unit == 0) {
    error = "bad --unit-fault '" + value + "': expected UNIT:RULE, UNIT from 1";
    return false;
  }
  // operator[] makes unit K's plan on its first use, so a repeated --unit-fault for one unit goes
  // to the same plan.
  if (!o.unit_plans[static_cast<uint32_t>(unit)].Parse(value.substr(colon + 1), error)) {
    // error already holds Parse's reason, and here it is prefixed with the whole option text.
    error = "bad --unit-fault '" + value + "': " + error;
    return false;
  }
  return true;
}

// The path options are plain assignments that fall through to the empty-value check at the end, so
// "--link=" is refused. The numeric options return from their own parse instead.
bool Apply(const std::string& name, const std::string& value, Options& o, std::string& error) {
  if (name == "--link") o.link_path = value;
  if (name == "--settings") o.settings_in = value;
  if (name == "--settings-out") o.settings_out = value;
  if (name == "--replay") o.replay_path = value;
  if (name == "--type") return SetNumber(name, value, 0xFF, o.type, error);
  if (name == "--version") return SetNumber(name, value, 0xFFFF, o.version, error);
  if (name == "--baud") return SetNumber(name, value, 4000000, o.baud, error);
  if (name == "--program-ms") return SetNumber(name, value, 60000, o.program_ms, error);
  if (name == "--units") {
    if (!SetNumber(name, value, sim::kMaxUnits, o.units, error)) return false;
    // A 0 passes the number parse but is refused here, and o.units keeps the 0.
    if (o.units == 0) error = "--units counts units from 1";
    return o.units != 0;
  }
  if (name == "--unit-fault") return ApplyUnitFault(value, o, error);
  // After a successful rule parse, --fault falls through to the empty-value check below.
  if (name == "--fault" && !o.plan.Parse(value, error)) {
    error = "bad --fault '" + value + "': " + error;
    return false;
  }
  if (value.empty()) {
    error = name + " needs a value";
    return false;
  }
  return true;
}

// A batch holds at least one unit; unit faults need a batch that has their unit; a replay is one
// recorded device.
bool CheckUnits(const Options& o, std::string& error) {
  // With neither --units nor --unit-fault there is a single device and nothing to check.
  if (o.units == 0 && o.unit_plans.empty()) return true;
  if (o.units == 0) {
    error = "--unit-fault needs --units";
    return false;
  }
  if (!o.replay_path.empty()) {
    error = "--units and --replay exclude each other";
    return false;
  }
  // The map's last key is the highest unit named. With --units 3, "--unit-fault 5:busy" is refused
  // as unit 5 of a batch of 3.
  if (uint32_t last = o.unit_plans.empty() ? 0 : o.unit_plans.rbegin()->first; last > o.units) {
    error = "--unit-fault for unit " + std::to_string(last) + " of a batch of " +
            std::to_string(o.units);
    return false;
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inline_value = false;
    // Only arguments that start with "--" are split at '='. "-h=x" stays whole and is refused as
    // unknown.
    if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inline_value = true;
    }
    // "--help=x" still means help, because the split-off value is ignored.
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--log" && !inline_value) {
      options.log = true;
    } else if (name == "--replay-timing" && !inline_value) {
      options.replay_timing = true;
    } else if (TakesValue(name)) {
      if (!inline_value) {
        if (i + 1 >= args.size()) {
          error = name + " needs a value";
          return false;
        }
        // The next argument is taken even when it starts with "--", so "--link --log" sets the
        // link path to "--log".
        value = args[++i];
      }
      if (!Apply(name, value, options, error)) return false;
    } else {
      error = "unknown option '" + args[i] + "'";
      return false;
    }
  }
  // These checks run after the loop, so the options may come in any order.
  if (options.replay_timing && options.replay_path.empty()) {
    error = "--replay-timing needs --replay";
    return false;
  }
  // A replay answers as the trace did: fault rules would have nothing to act on.
  if (!options.replay_path.empty() && !options.plan.rules.empty()) {
    error = "--fault and --replay exclude each other";
    return false;
  }
  return CheckUnits(options, error);
}

std::string Usage() {
  return R"(usage: quorvane-devsim [OPTIONS]

A simulated Quorvane Holtek device on a pseudo-terminal. Prints "pty: /dev/pts/N" as its first
line, then serves requests until SIGINT or SIGTERM. SIGUSR1 pulls the device's cable (the pty
goes away; "unplugged" is printed), SIGUSR2 plugs it back in (a new pty; "pty: PATH" is printed).

Like the real device, it resets its settings after a firmware upload: when an upload was finished
(FinishUpload) with the reset marker in block 0, the device comes back from its next re-plug with
factory settings. The serial text at the start of block 0 and the FAT stay, the head record of
block 0 is the factory's again (the marker is gone), and every byte of each FAT area that a
restore writes back (all but the area's last 4) reads 0xFF.

  --link PATH          make PATH a symlink to the pty (gone while unplugged, removed at exit)
  --type N             microcontroller type in the Identify reply (default 0x21)
  --version N          version word in the Identify reply (default 0x0405); hex with 0x
  --settings FILE      start from this raw 4096-byte settings memory image
  --settings-out FILE  write the settings memory here after every StoreArea and at exit
  --baud N             pace the line: 11 bits a character at N baud, both ways
  --program-ms N       milliseconds the device spends programming each page
  --fault RULE         a fault rule (repeatable):
                         KIND[:from=K,count=N,cmd=C,...]
                         silent, busy, checksum: no value
                         short:length=L      length byte L (below 6; default 5)
                         truncate:keep=J     only the first J bytes of the reply
                         surplus:bytes=J     J bytes after the reply (default 3)
                         delay:ms=M          M ms before the reply
                         unplug:replug-ms=M  the port goes away, back after M ms (0: never)
                         miswrite:at=J       StoreArea stores byte J of its area inverted
                                             (default 0; StoreArea requests only; an area
                                             shorter than J + 1 bytes is stored right)
                         status:flags=F,code=C,times=T  next T ProgramPage statuses
                       from counts requests from 1; count 0 or none: all from K on
                       (unplug: count 1 unless given)
  --units N            a batch of N units (up to 65535) through the one port: each plug-in
                       after a pull (SIGUSR1, then SIGUSR2) brings the next unit, a fresh
                       device with settings of its own: the serial text at the start of block
                       0 counts up from "QV-HT32 SN004512" (unit 1), and from address 128 on
                       its bytes differ from every other unit's; "unit: K SERIAL" is printed
                       as each is plugged in; after the last, a plug-in brings none ("units:
                       none left"); every unit answers as the --fault rules say, counting its
                       own requests from 1
  --unit-fault K:RULE  a fault rule (as for --fault) for unit K alone (repeatable)
  --replay TRACE       answer each request with the reply that a wire trace of quorvane-cli
                       (--trace) recorded for the same request bytes, in the order recorded;
                       a request the trace does not hold gets no reply and a line on stderr
  --replay-timing      with --replay: keep the recorded delay before each reply
  --log                one line per request on stderr
  --help               this text

Exit status: 0 after SIGINT or SIGTERM, 1 when the pty cannot be served, 2 for a bad command
line or a trace that --replay refuses (with its line number and the reason).
)";
}

}  // namespace qv::devsim
