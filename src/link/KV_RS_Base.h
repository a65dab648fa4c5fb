#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <system_error>

#include "link/KV_BI.h"
#include "link/link_observer.h"
#include "platform/serial_port.h"

namespace qv {

class Messages;
class TKV_RS232_SetNumDlg;

// The serial port manager: which of COM1..COM99 are there, the chosen port number, opening
// and configuring the port, closing it, and keeping the port number in the ini file. It never
// raises: a port that cannot be opened is a closed port, and its only message is
// "Нет свободного COM-порта!". The system's reason for the failure is kept (LastError), for
// the link's exceptions and for callers that show it.
class TKV_RS_Base : public TKVBaseInterface {
 public:
  static constexpr uint32_t kQueueBytes = 1048576;

  TKV_RS_Base(platform::SerialPlatform& platform, Messages& messages);
  ~TKV_RS_Base() override;

  // Let the user choose the port by hand; needs a chooser view (SetChooser).
  virtual void SelectPort();
  virtual void ClosePort();

  void LoadSettings(TIniFile& ini) override;
  void SaveSettings(TIniFile& ini) override;

  bool ScanPorts();
  int32_t FirstFreePort() const;
  void SetActive(bool active);
  void OpenPort(int32_t n);
  void SetBaudRate(uint32_t rate);
  void SetDataBits(uint8_t value);
  void SetParity(uint8_t code);
  void SetStopBits(uint8_t code);
  void SetDTR();

  // The system's error of the last open or read of the port that failed; cleared when the port is
  // closed, and so by every open. Set, it says why the port in hand is not working.
  std::error_code LastError() const { return last_error_; }
  // Whether COMn was present at the last scan; false for n outside 1..99.
  bool IsPresent(int n) const { return n >= 1 && n <= platform::kMaxPort && PortPresent[n]; }
  void SetChooser(TKV_RS232_SetNumDlg* chooser) { chooser_ = chooser; }
  platform::SerialPlatform& Platform() { return platform_; }
  Messages& UserMessages() { return messages_; }
  // Who is told of the link's wire events; nobody (a null observer) unless set. Null resets it.
  void SetObserver(LinkObserver* observer) {
    observer_ = observer ? observer : &NullLinkObserver();
  }
  LinkObserver& Observer() { return *observer_; }

  int32_t PortCount = 0;
  std::array<bool, platform::kMaxPort + 1> PortPresent{};  // index 1..99
  std::unique_ptr<platform::SerialPort> PortHandle;
  bool PortOpen = false;
  int32_t PortNumber = 0;
  uint32_t BaudRate = 0;
  uint8_t DataBits = 0;
  uint8_t Parity = 0;
  uint8_t StopBits = 0;

 protected:
  // Keeps the error of a failed read; the engine calls it when the port has failed under it.
  void KeepError(std::error_code ec) { last_error_ = ec; }

 private:
  // Changes one field of the port's line settings (read, change, write back).
  template <typename Change>
  void ChangeLine(Change change);

  platform::SerialPlatform& platform_;
  Messages& messages_;
  TKV_RS232_SetNumDlg* chooser_ = nullptr;
  std::error_code last_error_;
  LinkObserver* observer_ = &NullLinkObserver();
};

}  // namespace qv
