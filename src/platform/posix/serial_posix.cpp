// Serial ports on POSIX: a COM port is a tty device node (or a pseudo-terminal in tests).

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/clock.h"
#include "platform/posix/serial_node.h"
#include "platform/posix/unique_fd.h"
#include "platform/serial_device.h"

namespace qv::platform {
namespace {

std::error_code LastError() {
  return std::error_code(errno, std::generic_category());
}

struct BaudEntry {
  uint32_t rate;
  speed_t code;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

bool SpeedCode(uint32_t rate, speed_t& code) {
  for (const auto& e : kBauds) {
    if (e.rate == rate) {
      code = e.code;
      return true;
    }
  }
  return false;
}

uint32_t RateOf(speed_t code) {
  for (const auto& e : kBauds) {
    if (e.code == code) return e.rate;
  }
  return 0;
}

// A terminal taken for this process alone, given back on every path the same way: the exclusive
// flag cleared, then the descriptor closed. The kernel clears TIOCEXCL only at the terminal's
// last close, and another process may hold it open too (the simulator keeps its pty's slave
// open), so a close that left it set would make the next open by anyone but root fail with EBUSY.
class ExclusiveTty {
 public:
  ExclusiveTty() = default;
  ExclusiveTty(ExclusiveTty&&) = default;
  ExclusiveTty& operator=(ExclusiveTty&&) = delete;
  ~ExclusiveTty() {
    if (fd_ && exclusive_) (void)::ioctl(fd_.Get(), TIOCNXCL);
  }

  // Opens the node and takes it. TIOCEXCL keeps other openers out, but not root, and the tool
  // often runs as root on a production line; flock on the node holds for every process that asks
  // for it, root included, and is released by the kernel when we die. A node that is no terminal
  // is refused: its type before it is opened for writing, a character device that is no tty
  // right after (nothing is written to either).
  static ExclusiveTty Open(const std::string& path, std::error_code& ec) {
    ExclusiveTty tty;
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0) {
      ec = LastError();
      return tty;
    }
    if (!S_ISCHR(node.st_mode)) {
      ec = SerialError::kNotSerialPort;
      return tty;
    }
    tty.fd_.Reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!tty.fd_) {
      ec = LastError();
    } else if (!::isatty(tty.fd_.Get())) {
      ec = SerialError::kNotSerialPort;
    } else if (::flock(tty.fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
      ec = LastError();
    } else if (::ioctl(tty.fd_.Get(), TIOCEXCL) != 0) {
      ec = LastError();
    } else {
      tty.exclusive_ = true;
      return tty;
    }
    tty.fd_.Reset();
    return tty;
  }

  int Get() const { return fd_.Get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }

 private:
  UniqueFd fd_;
  bool exclusive_ = false;
};

// Plain byte transfer: a freshly plugged port starts with echo, line editing and CR/NL
// translation, each of which would corrupt frames. Reads return at once with what has come.
std::error_code MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return LastError();
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return LastError();
  return {};
}

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(ExclusiveTty tty) : tty_(std::move(tty)), fd_(tty_.Get()) {}
  ~PosixSerialPort() override { ::tcflush(fd_, TCIOFLUSH); }

  void SetQueueSizes(uint32_t, uint32_t) override {
    // The tty layer sizes its own buffers; there is nothing to ask for.
  }

  std::error_code GetLineSettings(LineSettings& s) override {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return LastError();
    s.baud_rate = RateOf(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
      case CS5:
        s.data_bits = 5;
        break;
      case CS6:
        s.data_bits = 6;
        break;
      case CS7:
        s.data_bits = 7;
        break;
      default:
        s.data_bits = 8;
        break;
    }
    if (!(tio.c_cflag & PARENB)) {
      s.parity = 0;
    } else if (tio.c_cflag & CMSPAR) {
      s.parity = (tio.c_cflag & PARODD) ? 3 : 4;
    } else {
      s.parity = (tio.c_cflag & PARODD) ? 1 : 2;
    }
    s.stop_bits = (tio.c_cflag & CSTOPB) ? 2 : 0;
    return {};
  }

  std::error_code SetLineSettings(const LineSettings& s) override {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return LastError();
    speed_t code;
    // A rate the driver does not know keeps the old one; the caller reads back what it took.
    if (SpeedCode(s.baud_rate, code)) {
      ::cfsetispeed(&tio, code);
      ::cfsetospeed(&tio, code);
    }
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (s.data_bits) {
      case 5:
        tio.c_cflag |= CS5;
        break;
      case 6:
        tio.c_cflag |= CS6;
        break;
      case 7:
        tio.c_cflag |= CS7;
        break;
      default:
        tio.c_cflag |= CS8;
        break;
    }
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    switch (s.parity) {
      case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
      case 2:
        tio.c_cflag |= PARENB;
        break;
      case 3:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
      case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
      default:
        break;
    }
    // One and a half stop bits do not exist here; two is the nearest.
    if (s.stop_bits == 0) {
      tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    } else {
      tio.c_cflag |= CSTOPB;
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return LastError();
    return {};
  }

  void SetImmediateTimeouts() override {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &tio);
  }

  void SetDTR() override {
    int bits = TIOCM_DTR;
    // A pseudo-terminal has no modem lines; its refusal does not matter.
    (void)::ioctl(fd_, TIOCMBIS, &bits);
  }

  void Purge(bool rx, bool tx) override {
    // tcflush is costly on some drivers (on a pty it waits for the tty layer's buffer work,
    // about 0.4 ms, on every one of an upload's two thousand sends), so a queue that holds
    // nothing is left alone: discarding an empty queue changes nothing. A byte still on its way
    // through the driver is not counted yet, but a flush could not catch it either.
    rx = rx && QueueHolds(FIONREAD);
    tx = tx && QueueHolds(TIOCOUTQ);
    if (rx && tx) {
      ::tcflush(fd_, TCIOFLUSH);
    } else if (rx) {
      ::tcflush(fd_, TCIFLUSH);
    } else if (tx) {
      ::tcflush(fd_, TCOFLUSH);
    }
  }

  // Whether the queue that the ioctl counts holds bytes; true when the driver cannot say.
  bool QueueHolds(unsigned long request) const {
    int count = 0;
    return ::ioctl(fd_, request, &count) != 0 || count > 0;
  }

  size_t Read(uint8_t* buffer, size_t max, std::error_code& ec) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, max);
      if (n > 0) return static_cast<size_t>(n);
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) ec = LastError();
      return 0;
    }
  }

  WriteResult StartWrite(const uint8_t* data, size_t size, std::error_code& ec) override {
    unsent_.assign(data, data + size);
    return WriteMore(ec);
  }

  WriteResult WaitWritten(int64_t timeout_ms, std::error_code& ec) override {
    if (unsent_.empty()) return WriteResult::kDone;
    const Deadline deadline(SystemClock(), timeout_ms);
    for (;;) {
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, PollMs(deadline.RemainingMs()));
      if (r < 0 && errno != EINTR) return Failed(LastError(), ec);
      if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        return Failed(std::make_error_code(std::errc::io_error), ec);
      }
      if (r > 0) {
        WriteResult result = WriteMore(ec);
        if (result != WriteResult::kPending) return result;
      }
      if (deadline.Passed()) return WriteResult::kPending;
    }
  }

  std::error_code CancelWrite() override {
    unsent_.clear();
    ::tcflush(fd_, TCOFLUSH);
    return std::make_error_code(std::errc::timed_out);
  }

  WaitResult WaitReadable(int64_t timeout_ms) override {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, PollMs(timeout_ms));
    if (r < 0) return errno == EINTR ? WaitResult::kTimeout : WaitResult::kFailed;
    if (r == 0) return WaitResult::kTimeout;
    if (!(p.revents & (POLLERR | POLLHUP | POLLNVAL))) return WaitResult::kReadable;
    // A hung-up terminal (a USB device pulled, a pty whose far end closed) reports POLLIN as well,
    // yet a read returns 0 as if nothing had come: only bytes still queued count as input, or the
    // engine would spin on a wait that returns at once.
    int queued = 0;
    if ((p.revents & POLLIN) && ::ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0) {
      return WaitResult::kReadable;
    }
    return WaitResult::kFailed;
  }

 private:
  // poll()'s time-out for a wait of ms (0 or less: just look).
  static int PollMs(int64_t ms) {
    return ms <= 0 ? 0 : (ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
  }

  WriteResult Failed(std::error_code error, std::error_code& ec) {
    unsent_.clear();
    ec = error;
    return WriteResult::kFailed;
  }

  // Hands the driver what it takes now: the port is non-blocking, so a full queue (a device
  // that does not drain its endpoint) leaves the rest pending instead of blocking the thread.
  WriteResult WriteMore(std::error_code& ec) {
    while (!unsent_.empty()) {
      ssize_t n = ::write(fd_, unsent_.data(), unsent_.size());
      if (n > 0) {
        unsent_.erase(unsent_.begin(), unsent_.begin() + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WriteResult::kPending;
      return Failed(n < 0 ? LastError() : std::make_error_code(std::errc::io_error), ec);
    }
    return WriteResult::kDone;
  }

  ExclusiveTty tty_;
  int fd_;
  std::vector<uint8_t> unsent_;  // the bytes of the pending write that the driver has not taken
};

}  // namespace

std::unique_ptr<SerialPort> OpenSerialDevice(const std::string& path, std::error_code& ec) {
  ec.clear();
  ExclusiveTty tty = ExclusiveTty::Open(path, ec);
  if (!tty) return nullptr;
  if (auto err = MakeRaw(tty.Get())) {
    ec = err;
    return nullptr;
  }
  return std::make_unique<PosixSerialPort>(std::move(tty));
}

// The node is looked at, never opened: an open raises DTR and RTS, which resets many boards on
// other ports, and a port that another program holds is there all the same (its own open then
// fails with the system's reason, instead of the scan passing it over for some other port).
bool ProbeSerialDevice(const std::string& path, std::error_code& ec) {
  ec.clear();
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0) {
    ec = LastError();
    return false;
  }
  if (!S_ISCHR(node.st_mode) || !IsSerialDriverDevice(major(node.st_rdev), minor(node.st_rdev))) {
    ec = SerialError::kNotSerialPort;
    return false;
  }
  return true;
}

}  // namespace qv::platform
