// What the CLI adds to the system's words when a device cannot be had: the reasons a user can act
// on (no rights to the device, another program holding it) get the way out; the rest get nothing.

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/serial_device.h"
#include "shell/temp_dir.h"

namespace qv::platform {
namespace {

const std::string kHeld =
    "another program holds the port (a terminal program, ModemManager, a second copy of this "
    "tool); close it and try again";
const std::string kNotPlugged =
    "no device is plugged in there now (a device's port, and its socket's link in "
    "/dev/serial/by-path, come and go with it); quorvane-cli ports lists the ports and sockets "
    "there are";
const std::string kNoRights =
    "this user may not use the device; the udev rule of the quorvane-cli package gives it to the "
    "user logged in at the computer";

TEST(OpenAdvice, ReasonsAUserCanActOn) {
  struct Row {
    std::error_code ec;
    std::string advice;
  };
  const Row rows[] = {
      {{EBUSY, std::system_category()}, kHeld},  // TIOCEXCL: another program has it exclusively
      {{EWOULDBLOCK, std::system_category()}, kHeld},  // its lock is taken
      {{EACCES, std::generic_category()}, kNoRights},  // no such node: no group to name
      {{EPERM, std::system_category()}, kNoRights},
      {{ENOENT, std::system_category()}, kNotPlugged},  // a socket's link with no device in it
      {{EIO, std::system_category()}, ""},
      {SerialError::kNotSerialPort, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(OpenAdvice("/nonexistent/ttyACM0", row.ec), row.advice) << row.ec.message();
    EXPECT_EQ(HeldElsewhere(row.ec), row.advice == kHeld) << row.ec.message();
  }
  EXPECT_TRUE(HeldElsewhere(std::make_error_code(std::errc::device_or_resource_busy)));
}

// The node's group is named, with the command that puts the user in it; root's group never is.
TEST(OpenAdvice, NoRightsNamesTheGroupThatOwnsTheNode) {
  test::TempDir dir;
  const std::string node = (dir / "ttyACM0").string();
  test::WriteBytes(node, "");
  gid_t gid = ::getgid();
  if (gid == 0) {
    const struct group* nogroup = ::getgrnam("nogroup");
    if (!nogroup) GTEST_SKIP() << "no group \"nogroup\" to give the node to";
    gid = nogroup->gr_gid;
  }
  ASSERT_EQ(::chown(node.c_str(), static_cast<uid_t>(-1), gid), 0);
  const std::string group = ::getgrgid(gid)->gr_name;
  EXPECT_EQ(OpenAdvice(node, {EACCES, std::system_category()}),
            kNoRights + ", and a user who works from elsewhere (ssh) joins its group " + group +
                " (sudo usermod -aG " + group + " $USER) and logs in again");

  if (::getuid() == 0) {
    ASSERT_EQ(::chown(node.c_str(), static_cast<uid_t>(-1), 0), 0);
    EXPECT_EQ(OpenAdvice(node, {EACCES, std::system_category()}), kNoRights);
  }
}

}  // namespace
}  // namespace qv::platform
