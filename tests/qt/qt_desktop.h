#pragma once

// The desktop program's Qt window on the in-process simulated device, offscreen, for the Qt view's
// tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_registry.h"
#include "link/port_chooser.h"
#include "qt_main_window.h"
#include "qt_message_pump.h"
#include "shell/main_form.h"
#include "sim/in_process_device.h"

namespace qv::test {

struct NoDevices : platform::DeviceRegistry {
  std::vector<std::string> InstanceNames() override { return {}; }
  std::optional<std::string> FriendlyName(const std::string&) override { return std::nullopt; }
};

inline std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-qt-XXXXXX").string();
  return mkdtemp(pattern.data());
}

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "qt_view_tests";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never destroyed: a QApplication torn down among the program's static destructors would
  // outlive parts of Qt it still needs.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The desktop program's window on the in-process simulated device, its executable in a
// temporary folder, its message boxes answered (and recorded) by the test.
struct Desktop {
  // The executable is "quorvane" in the temporary folder unless the test names another.
  explicit Desktop(std::filesystem::path program = {})
      : executable(program.empty() ? dir / "quorvane" : program) {
    window.SetMessageHook([this](const qt::QtMainWindow::MessageBox& box) {
      boxes.push_back(box);
      return Messages::kYes;
    });
    window.Attach(form);
  }
  ~Desktop() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  template <typename T>
  T* Find(const char* name) {
    return window.findChild<T*>(name);
  }

  QApplication& app = App();
  std::filesystem::path dir = MakeTempDir();
  std::filesystem::path executable;
  sim::InProcessDevice device;
  qt::QtMessagePump pump;
  NoDevices registry;
  qt::QtMainWindow window;
  struct NoChooser : TKV_RS232_SetNumDlg {
    bool ShowModal(const std::vector<std::string>&, int&) override { return false; }
  } chooser;
  TMainForm form{{window, chooser, device.Platform(), registry, device.clock, pump, executable}};
  std::vector<qt::QtMainWindow::MessageBox> boxes;
};

}  // namespace qv::test
