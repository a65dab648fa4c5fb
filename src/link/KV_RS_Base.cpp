/*
 * Keeps the serial port's state for the link: which ports the platform reports as present, the
 * chosen number, the line settings and the open handle. OpenPort closes any open port first and
 * opens the one asked for. It then applies queue sizes, line settings, immediate time-outs and
 * DTR, and purges the receive queue, telling the observer of the open and the purge; ClosePort
 * tells it of the close. Line settings stay in their fields while the port is closed, so the next
 * open applies them.
 */
#include "link/KV_RS_Base.h"

#include <string>
#include <vector>

#include "common/messages.h"
#include "link/link_texts.h"
#include "link/port_chooser.h"
#include "link/protocol.h"
#include "platform/ini_file.h"

namespace qv {

TKV_RS_Base::TKV_RS_Base(platform::SerialPlatform& platform, Messages& messages)
    : platform_(platform), messages_(messages) {
  // With no port present, only the message is shown and PortNumber stays 0, which OpenPort
  // ignores.
  if (ScanPorts()) {
    PortNumber = FirstFreePort();
    BaudRate = device::kBaudRate;
    DataBits = 8;
    Parity = 0;
    StopBits = 2;
    SectionName = "RS232Base";
  } else {
    messages_.ShowError(texts::kNoFreePort);
  }
}

TKV_RS_Base::~TKV_RS_Base() {
  ClosePort();
}

bool TKV_RS_Base::ScanPorts() {
  PortHandle.reset();
  PortOpen = false;
  last_error_.clear();
  PortCount = 0;
  // Probes every number from 1 to kMaxPort; index 0 of PortPresent is never set.
  for (int n = 1; n <= platform::kMaxPort; ++n) {
    PortPresent[n] = platform_.Probe(n);
    if (PortPresent[n]) ++PortCount;
  }
  return PortCount > 0;
}

int32_t TKV_RS_Base::FirstFreePort() const {
  for (int n = 1; n <= platform::kMaxPort; ++n) {
    if (PortPresent[n]) return n;
  }
  return 0;
}

void TKV_RS_Base::SetActive(bool active) {
  if (active) {
    OpenPort(PortNumber);
  } else {
    ClosePort();
  }
}

void TKV_RS_Base::ClosePort() {
  if (PortHandle) observer_->PortClosed(PortNumber);
  PortHandle.reset();
  PortOpen = false;
  last_error_.clear();
}

void TKV_RS_Base::OpenPort(int32_t n) {
  if (n <= 0) return;
  PortNumber = n;
  if (!IsPresent(n)) PortNumber = FirstFreePort();
  if (PortNumber == 0) {
    messages_.ShowError(texts::kNoFreePort);
    return;
  }
  ClosePort();
  // The port asked for is opened, not the fallback: when n was absent at the last scan this open
  // fails and PortNumber names the port that the next SetActive(true) opens.
  std::error_code ec;
  PortHandle = platform_.Open(n, ec);
  observer_->PortOpened(n, platform_.DevicePath(n), ec);
  if (!PortHandle) {
    PortOpen = false;
    last_error_ = ec;
    return;
  }
  PortHandle->SetQueueSizes(kQueueBytes, kQueueBytes);
  SetBaudRate(BaudRate);
  SetDataBits(DataBits);
  SetParity(Parity);
  SetStopBits(StopBits);
  PortHandle->SetImmediateTimeouts();
  SetDTR();
  PortHandle->Purge(true, false);
  observer_->Purged(true, false);
  PortOpen = true;
}

template <typename Change>
void TKV_RS_Base::ChangeLine(Change change) {
  if (!PortHandle) return;
  platform::LineSettings line;
  // A nonzero result from reading the settings leaves the port as it is. Otherwise the one field
  // is changed and the whole set is written back.
  if (PortHandle->GetLineSettings(line)) return;
  change(line);
  PortHandle->SetLineSettings(line);
}

void TKV_RS_Base::SetBaudRate(uint32_t rate) {
  // Stored before the open check, so a rate set on a closed port is the one OpenPort applies
  // later.
  BaudRate = rate;
  if (!PortHandle) return;
  ChangeLine([rate](platform::LineSettings& line) { line.baud_rate = rate; });
  // The rate the driver really took; a caller can compare it with the rate it asked for.
  platform::LineSettings back;
  if (!PortHandle->GetLineSettings(back) && back.baud_rate != 0) BaudRate = back.baud_rate;
}

void TKV_RS_Base::SetDataBits(uint8_t value) {
  DataBits = value;
  ChangeLine([value](platform::LineSettings& line) { line.data_bits = value; });
}

void TKV_RS_Base::SetParity(uint8_t code) {
  Parity = code;
  ChangeLine([code](platform::LineSettings& line) { line.parity = code; });
}

void TKV_RS_Base::SetStopBits(uint8_t code) {
  StopBits = code;
  ChangeLine([code](platform::LineSettings& line) { line.stop_bits = code; });
}

void TKV_RS_Base::SetDTR() {
  if (PortHandle) PortHandle->SetDTR();
}

void TKV_RS_Base::LoadSettings(TIniFile& ini) {
  // Loading also opens the port. The current number is the default, and a stored number of 0 or
  // less leaves the port untouched.
  OpenPort(ini.ReadInteger(SectionName, "Port", PortNumber));
}

void TKV_RS_Base::SaveSettings(TIniFile& ini) {
  ini.WriteInteger(SectionName, "Port", PortNumber);
}

void TKV_RS_Base::SelectPort() {
  ClosePort();
  if (!ScanPorts()) {
    messages_.ShowError(texts::kNoFreePort);
    return;
  }
  std::vector<std::string> entries;
  int selected = -1;
  for (int n = 1; n <= platform::kMaxPort; ++n) {
    if (!PortPresent[n]) continue;
    entries.push_back(platform::ComName(n));
    // For example, with ports 1, 3 and 7 present and PortNumber 3, there are three entries and
    // index 1 is preselected.
    if (n == PortNumber) selected = static_cast<int>(entries.size()) - 1;
  }
  // OK with no entry selected changes nothing, like Cancel.
  if (chooser_ && chooser_->ShowModal(entries, selected) && selected >= 0 &&
      selected < static_cast<int>(entries.size())) {
    PortNumber = platform::ParsePortName(entries[selected])->number;
  }
  // Without a chooser, or on Cancel, the port in use before is reopened. SetActive(false) writes
  // no close line here, because the port was already closed at the start.
  SetActive(false);
  OpenPort(PortNumber);
}

}  // namespace qv
