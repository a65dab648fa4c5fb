// Cost of one exchange with the device on a Windows COM port: the tool's engine (as the CLI runs
// it, and as the desktop program runs it, waking for window messages too) against a bare Win32
// write-wait-read loop on the same port, which shows what the port, the system (under wine: the
// wine server) and the device cost by themselves. The device is outside this process (under wine:
// quorvane-devsim on the pty behind the COM port), unpaced or paced by its --baud.
//
//   link_bench_win32 COMn [EXCHANGES] [LABEL]   (default 100 of each kind in each of 31
//                                               rounds; LABEL, such as "paced", goes into the
//                                               heading)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/exception.h"
#include "common/messages.h"
#include "link/KV_RS232.h"
#include "link/device_commands.h"
#include "platform/clock.h"
#include "platform/table_serial_platform.h"
#include "platform/win32/message_pump_win32.h"
#include "platform/win32/text_win32.h"
#include "platform/win32/windows_api.h"
#include "port_exchange.h"

namespace {

using namespace qv;

struct Times {
  double wall_us = 0;
  double cpu_us = 0;  // the calling thread's
};

double NowUs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double ThreadCpuUs() {
  FILETIME created, exited, kernel, user;
  ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
  auto us = [](FILETIME t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           10.0;
  };
  return us(kernel) + us(user);
}

Times MeasureOnce(int count, const std::function<void()>& exchange) {
  double wall0 = NowUs();
  double cpu0 = ThreadCpuUs();
  for (int i = 0; i < count; ++i)
    exchange();
  return {(NowUs() - wall0) / count, (ThreadCpuUs() - cpu0) / count};
}

// One kind of exchange, measured in rounds: each round opens what it needs, warms it up, times
// `count` exchanges and closes it again.
struct Variant {
  const char* name;
  const Variant* compared_with;  // the bare loop it is measured against; null for a bare loop
  std::function<Times(int count)> round;
  std::vector<Times> rounds;
};

Times WarmedUp(int count, const std::function<void()>& exchange) {
  for (int i = 0; i < 50; ++i)
    exchange();
  return MeasureOnce(count, exchange);
}

double Median(const std::vector<Times>& rounds, double Times::*field) {
  std::vector<double> v;
  for (const Times& t : rounds)
    v.push_back(t.*field);
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class NoMessages final : public Messages {
 public:
  void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void ShowInfo(const std::string&) override {}
  int AskYesNo(const std::string&) override { return kYes; }
};

// The floor: the port opened with the Win32 API alone, the frame written, and the reply read with
// an overlapped read that the port's time-outs end as soon as bytes have come, without purges,
// time-outs of the tool's own or checks.
class BarePort {
 public:
  explicit BarePort(const std::string& name) {
    // COM10 and above open only by their device name.
    std::wstring device =
        platform::win32::Utf8ToWide(name.find('\\') == std::string::npos ? "\\\\.\\" + name : name);
    handle_ = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw Exception("cannot open " + name);
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    ::GetCommState(handle_, &dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutX = dcb.fInX = dcb.fNull = dcb.fErrorChar = dcb.fAbortOnError = FALSE;
    ::SetCommState(handle_, &dcb);
    // A read returns at once with what has come, or waits for the first byte.
    COMMTIMEOUTS t{MAXDWORD, MAXDWORD, MAXDWORD - 1, 0, 0};
    ::SetCommTimeouts(handle_, &t);
    ::PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    ov_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~BarePort() {
    ::CloseHandle(ov_.hEvent);
    ::CloseHandle(handle_);
  }

  void Exchange(const uint8_t* frame, size_t size) {
    DWORD done = 0;
    Io(::WriteFile(handle_, frame, static_cast<DWORD>(size), &done, Fresh()), done);
    // The length byte first, then the rest of the frame: each read waits for its first byte and
    // returns with what has come.
    uint8_t reply[256];
    size_t got = 0;
    size_t want = 1;
    while (got < want) {
      DWORD n = 0;
      Io(::ReadFile(handle_, reply + got, static_cast<DWORD>(want - got), &n, Fresh()), n);
      if (n == 0) throw Exception("no reply");
      got += n;
      if (got == 1) want = reply[0];
    }
  }

 private:
  OVERLAPPED* Fresh() {
    HANDLE event = ov_.hEvent;
    ov_ = OVERLAPPED{};
    ov_.hEvent = event;
    return &ov_;
  }
  void Io(BOOL finished, DWORD& done) {
    if (finished) return;
    if (::GetLastError() != ERROR_IO_PENDING) throw Exception("port failed");
    if (::WaitForSingleObject(ov_.hEvent, 2000) != WAIT_OBJECT_0) throw Exception("no reply");
    if (!::GetOverlappedResult(handle_, &ov_, &done, FALSE)) throw Exception("port failed");
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  OVERLAPPED ov_{};
};

// The wall time per exchange (median and fastest round) and, against the bare loop, the median
// of the rounds' ratios: a round of each kind runs right after the other, so the ratio of one
// round pair holds even when the shared machine's load changes from round to round.
void Print(const Variant& v) {
  std::vector<double> walls;
  for (const Times& t : v.rounds)
    walls.push_back(t.wall_us);
  std::sort(walls.begin(), walls.end());
  std::printf("%-44s %9.4f %9.4f %12.4f", v.name, walls[walls.size() / 2] / 1000, walls[0] / 1000,
              Median(v.rounds, &Times::cpu_us) / 1000);
  if (v.compared_with) {
    std::vector<double> ratios;
    for (size_t r = 0; r < v.rounds.size(); ++r)
      ratios.push_back(v.rounds[r].wall_us / v.compared_with->rounds[r].wall_us);
    std::sort(ratios.begin(), ratios.end());
    std::printf(" %+9.1f %%", (ratios[ratios.size() / 2] - 1) * 100);
  }
  std::printf("\n");
}

// The frame the engine builds for a request, sealed as it seals it.
std::vector<uint8_t> Frame(TKV_RS& link, const std::function<void()>& build) {
  build();
  link.SealFrame();
  size_t size = link.FrameBuffer[0] == 0 ? 256 : link.FrameBuffer[0];
  return {link.FrameBuffer.begin(), link.FrameBuffer.begin() + static_cast<ptrdiff_t>(size)};
}

}  // namespace

int main(int argc, char** argv) {
  std::string port = argc > 1 ? argv[1] : "";
  int count = argc > 2 ? std::atoi(argv[2]) : 100;
  std::string label = argc > 3 ? argv[3] : "unpaced";
  if (port.empty() || count <= 0) {
    std::fprintf(stderr, "usage: link_bench_win32 COMn [EXCHANGES] [LABEL]\n");
    return 2;
  }
  constexpr int kRounds = 31;
  uint8_t chunk[32];
  for (int i = 0; i < 32; ++i)
    chunk[i] = static_cast<uint8_t>(i * 7);

  platform::TableSerialPlatform ports(platform::PortTable::SinglePath(port));
  NoMessages messages;
  platform::NullMessagePump null_pump;
  // The frames the engine sends, for the loops that go around it: Identify, and PageChunk for
  // each of the 32 chunk indexes.
  std::vector<uint8_t> identify_frame;
  std::vector<std::vector<uint8_t>> chunk_frames;
  {
    TKV_RS link(ports, messages, platform::SystemClock(), null_pump);
    identify_frame = Frame(link, [&] { link.StartRequest(device::kAddress, device::kIdentify); });
    for (int index = 0; index < 32; ++index) {
      chunk_frames.push_back(Frame(link, [&] {
        link.StartRequest(device::kAddress, device::kPageChunk);
        link.PutByte(static_cast<uint8_t>(index));
        for (uint8_t b : chunk)
          link.PutByte(b);
      }));
    }
  }

  // The engine as the CLI runs it, or as the desktop program does (waking for window messages).
  auto engine = [&](bool desktop, bool page_chunk) {
    return [&, desktop, page_chunk](int n) {
      platform::win32::Win32MessagePump* gui = nullptr;
      std::unique_ptr<platform::win32::Win32MessagePump> owned;
      if (desktop) {
        owned = std::make_unique<platform::win32::Win32MessagePump>();
        gui = owned.get();
      }
      TKV_RS link(ports, messages, platform::SystemClock(),
                  gui ? static_cast<platform::MessagePump&>(*gui) : null_pump);
      link.SetActive(true);
      if (!link.PortOpen) throw Exception("cannot open " + port);
      int index = 0;
      return WarmedUp(n, [&] {
        if (!page_chunk) {
          device::Identify(link);
          return;
        }
        device::PageChunk(link, static_cast<uint8_t>(index), chunk);
        index = (index + 1) % 32;
      });
    };
  };
  auto tool_port = [&](int n) {
    TKV_RS link(ports, messages, platform::SystemClock(), null_pump);
    link.SetActive(true);
    if (!link.PortOpen) throw Exception("cannot open " + port);
    return WarmedUp(n, [&] {
      bench::PortExchange(*link.PortHandle, identify_frame.data(), identify_frame.size());
    });
  };
  auto bare = [&](bool page_chunk) {
    return [&, page_chunk](int n) {
      BarePort raw(port);
      int index = 0;
      return WarmedUp(n, [&] {
        const std::vector<uint8_t>& frame = page_chunk ? chunk_frames[index] : identify_frame;
        raw.Exchange(frame.data(), frame.size());
        index = (index + 1) % 32;
      });
    };
  };

  std::vector<Variant> variants;
  variants.reserve(6);
  variants.push_back({"Identify, bare Win32 write-wait-read", nullptr, bare(false), {}});
  const Variant* bare_identify = &variants.back();
  variants.push_back({"Identify, the tool's port: write-wait-read", bare_identify, tool_port, {}});
  variants.push_back({"Identify, engine (CLI)", bare_identify, engine(false, false), {}});
  variants.push_back(
      {"Identify, engine waking for messages (GUI)", bare_identify, engine(true, false), {}});
  variants.push_back({"PageChunk, bare Win32 write-wait-read", nullptr, bare(true), {}});
  const Variant* bare_chunk = &variants.back();
  variants.push_back({"PageChunk, engine (CLI)", bare_chunk, engine(false, true), {}});

  try {
    std::printf(
        "link_bench_win32: %d rounds of %d exchanges of each kind on %s, %s, the kinds taking\n"
        "turns; per exchange: the median and the fastest round's wall time, the median CPU\n"
        "time of the calling thread, and the median of the rounds' ratios to the bare loop\n\n",
        kRounds, count, port.c_str(), label.c_str());
    for (int r = 0; r < kRounds; ++r) {
      for (Variant& v : variants)
        v.rounds.push_back(v.round(count));
    }
    std::printf("%-44s %9s %9s %12s %11s\n", "exchange", "wall ms", "fastest", "tool CPU ms",
                "vs bare");
    for (const Variant& v : variants)
      Print(v);
  } catch (const Exception& e) {
    std::fprintf(stderr, "link_bench_win32: %s\n", e.what());
    return 1;
  }
  return 0;
}
