/*
 * Builds each Finding the connection diagnosis returns: a stable code, a Russian message saying
 * what is wrong and what to do, and name/value facts of what was seen. Nothing here opens or
 * probes a port; every function works from ChainFacts and PortUnderTest already gathered. Port
 * naming is shared through FindingPortText and PortFacts. Held, NoAccess, ModemManager, PortError,
 * NoAnswer and Ok start their facts with "port" and, when the table numbers the port, "com".
 */
#include "shell/connection_findings.h"

#include <cstdio>

#include "platform/device_usb_ids.h"
#include "platform/error_text.h"
#include "platform/port_name.h"
#include "shell/ports_listing.h"

namespace qv::findings {
namespace {

using Facts = std::vector<std::pair<std::string, std::string>>;

// Facts are named once each: the second holder's pid is "pid_2".
std::string Numbered(const std::string& name, size_t i) {
  // i = 0 keeps the plain name, and later indices count from 2, so i = 1 gives "pid_2".
  return i == 0 ? name : name + "_" + std::to_string(i + 1);
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  // The width comes from digits, so Hex(0x1a, 4) gives "0x001a". A wider value prints whole, and
  // 16 chars hold "0x", eight hex digits of a 32-bit value and the terminator.
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

std::string PortOf(const ChainFacts& chain, const PortUnderTest& port) {
  return FindingPortText(chain.windows, port.number, port.path);
}

Facts PortFacts(const PortUnderTest& port) {
  Facts facts{{"port", port.path}};
  // Number 0 means the port table names the port nowhere, so no "com" fact is added.
  if (port.number) facts.emplace_back("com", platform::ComName(port.number));
  return facts;
}

// The device's port as the USB listing names it, for the messages.
std::string DevicePortText(const ChainFacts& chain) {
  // On Windows the listing already gives a COM name. Elsewhere PortText joins the table number
  // with the path.
  return chain.windows ? chain.device_port : PortText(chain.device_number, chain.device_port);
}

std::string NoDriverText(const ChainFacts& chain, const platform::UsbDeviceFacts& device) {
  const std::string seen = "МК виден на USB, но ";
  // Problem 28 gets its own driver-install advice; any other nonzero problem code is reported by
  // its number.
  if (chain.windows && device.problem == 28) {
    return seen +
           "драйвер для него не установлен (код проблемы 28). В Windows 7 и 8.1 "
           "установите драйвер из архива программы: в диспетчере устройств выберите для МК "
           "«Обновить драйвер» и укажите папку driver с файлом quorvane-usb.inf, затем "
           "подключите МК заново.";
  }
  if (chain.windows && device.problem) {
    return seen + "Windows сообщает о неполадке устройства (код проблемы " +
           std::to_string(device.problem) +
           "). Откройте диспетчер устройств, посмотрите описание неполадки у МК (USB " +
           std::string(platform::usb::kIdsText) + ") и подключите МК заново.";
  }
  if (chain.windows) {
    return seen +
           "Windows не назначила ему COM-порт. Подключите МК заново; в Windows 7 и 8.1 "
           "установите драйвер driver\\quorvane-usb.inf из архива программы.";
  }
  // Outside Windows the checks go in this order: no serial interface 00, then no driver bound to
  // it, then a bound driver that made no port.
  if (!device.serial_interface) {
    return seen +
           "у него нет интерфейса 00 с последовательным портом. Подключите МК заново; "
           "если не поможет, пришлите отчёт в службу поддержки.";
  }
  if (device.driver.empty()) {
    return seen +
           "к его интерфейсу 00 не подключён драйвер cdc_acm, и последовательного порта "
           "нет. Загрузите драйвер (sudo modprobe cdc_acm) и подключите МК заново.";
  }
  return seen + "драйвер " + device.driver +
         " его интерфейса 00 не создал последовательный порт. Подключите МК заново.";
}

}  // namespace

std::string FindingPortText(bool windows, int number, const std::string& path) {
  // On Windows a numbered port shows as its COM name. An unnumbered port, or any port elsewhere,
  // goes through PortText with its path.
  if (windows && number != 0) return platform::ComName(number);
  return PortText(number, path);
}

Finding NoUsbDevice(const ChainFacts& chain) {
  Finding f{finding_code::kNoUsbDevice,
            "МК не виден на USB: нет устройства " + std::string(platform::usb::kIdsText) +
                ". Проверьте, что МК включён и что кабель передаёт данные, а не только питание; "
                "подключите МК к другому USB-разъёму.",
            {{"usb_ids", std::string(platform::usb::kIdsText)}, {"usb_devices", "0"}}};
  // usb_devices is always "0" here. When a port was under test, its facts follow the USB ones.
  if (chain.port) {
    for (auto& fact : PortFacts(*chain.port))
      f.facts.push_back(fact);
  }
  return f;
}

Finding NoDriver(const ChainFacts& chain, const platform::UsbDeviceFacts& device) {
  Finding f{finding_code::kNoDriver,
            NoDriverText(chain, device),
            {{"usb_ids", std::string(platform::usb::kIdsText)},
             {"instance", device.instance},
             {"interface_00", YesNo(device.serial_interface)},
             {"driver", device.driver}}};
  // problem_code and problem_source are added only for a nonzero problem code.
  if (device.problem) {
    f.facts.emplace_back("problem_code", std::to_string(device.problem));
    f.facts.emplace_back("problem_source", device.problem_source);
  }
  return f;
}

Finding NoComNumber(const ChainFacts& chain) {
  // The device's port is named twice: once in the message and once in the COMn= line the user is
  // told to add.
  return {finding_code::kNoComNumber,
          "Порт МК " + chain.device_port +
              " не входит в таблицу COM-портов программы. Добавьте в раздел [Ports] ini-файла "
              "строку COMn=" +
              chain.device_port + " (n от 1 до 99) и выберите этот порт.",
          {{"device_port", chain.device_port}}};
}

Finding NoAccess(const ChainFacts& chain, const PortUnderTest& port) {
  const platform::PortAccess& a = port.access;
  std::string message =
      "Порт " + PortOf(chain, port) + " есть, но пользователю " + a.user + " нельзя его открыть: ";
  // A missing udev rule is reported first. Otherwise, a non-empty group is one the user can join.
  // With no group, only the seat grants access.
  if (!port.udev_rule_installed) {
    message +=
        "не установлено правило udev пакета quorvane-cli. Установите пакет quorvane-cli "
        "(sudo apt-get install quorvane-cli) и подключите МК заново.";
  } else if (!a.group.empty()) {
    message +=
        "правило udev даёт доступ только тому, кто работает за этим компьютером, а "
        "пользователь не входит и в группу " +
        a.group + ". Выполните sudo usermod -aG " + a.group + " " + a.user +
        " и войдите в систему заново.";
  } else {
    message +=
        "правило udev даёт доступ только тому, кто работает за этим компьютером. Войдите "
        "в систему за этим компьютером или попросите администратора дать доступ к " +
        port.path + ".";
  }
  Facts facts = PortFacts(port);
  // These facts are recorded for every cause, so a report shows group membership and seat access
  // even when the rule is what is missing.
  facts.insert(facts.end(), {{"user", a.user},
                             {"group", a.group},
                             {"in_group", YesNo(a.in_group)},
                             {"seat_access", YesNo(a.seat_access)},
                             {"udev_rule", port.udev_rule_installed ? "installed" : "missing"}});
  return {finding_code::kNoAccess, message, facts};
}

Finding Held(const ChainFacts& chain, const PortUnderTest& port, const std::error_code& ec) {
  Facts facts = PortFacts(port);
  std::string who;
  // Each holder adds its pid and command facts, so two holders give pid, command, pid_2,
  // command_2. An empty command line shows as "?" in the message but stays empty in the facts.
  for (size_t i = 0; i < port.holders.size(); ++i) {
    const platform::PortHolder& holder = port.holders[i];
    if (!who.empty()) who += ", ";
    who += (holder.command_line.empty() ? "?" : holder.command_line) + " (pid " +
           std::to_string(holder.pid) + ")";
    facts.emplace_back(Numbered("pid", i), std::to_string(holder.pid));
    facts.emplace_back(Numbered("command", i), holder.command_line);
  }
  // The error fact is added only when an error was passed. A port seen held only through its
  // holder list has none.
  if (ec) facts.emplace_back("error", platform::ErrorText(ec));
  std::string message = "Порт " + PortOf(chain, port) + " занят другой программой";
  // Three messages: the named holders; on Windows, no holder is named; elsewhere, the holder runs
  // as another user and cannot be seen.
  if (!who.empty()) {
    message += ": " + who + ". Закройте её и повторите.";
  } else if (chain.windows) {
    message +=
        " (Windows не сообщает, какой). Закройте терминал или другую копию программы, "
        "которые его открыли, и повторите.";
  } else {
    message +=
        " (какой, системе не видно: она запущена другим пользователем). Закройте её и "
        "повторите.";
  }
  return {finding_code::kHeld, message, facts};
}

Finding ModemManager(const ChainFacts& chain, const PortUnderTest& port) {
  Facts facts = PortFacts(port);
  facts.emplace_back("modem_manager", "runs");
  // The value is "1" when the port is marked to be ignored and empty otherwise.
  facts.emplace_back("ID_MM_DEVICE_IGNORE", port.modem_manager_ignores ? "1" : "");
  // Only the pids are listed here; the commands are left out.
  for (size_t i = 0; i < port.holders.size(); ++i)
    facts.emplace_back(Numbered("pid", i), std::to_string(port.holders[i].pid));
  return {finding_code::kModemManager,
          "ModemManager принимает МК на порту " + PortOf(chain, port) +
              " за модем и мешает обмену с ним. Установите пакет quorvane-cli (его правило udev "
              "велит ModemManager не трогать МК) и подключите МК заново, или остановите "
              "ModemManager: sudo systemctl stop ModemManager.",
          facts};
}

Finding WrongPort(const ChainFacts& chain, const PortUnderTest& port) {
  const std::string device = DevicePortText(chain);
  // Facts carry the chosen_ and device_ prefixes instead of PortFacts, and a COM fact is empty
  // when that side has no table number.
  return {finding_code::kWrongPort,
          "Выбран порт " + PortOf(chain, port) + ", но МК подключён к " + device +
              ". Выберите порт " + device + " или включите автоматический поиск МК.",
          {{"chosen_port", port.path},
           {"chosen_com", port.number ? platform::ComName(port.number) : ""},
           {"device_port", chain.device_port},
           {"device_com", chain.device_number ? platform::ComName(chain.device_number) : ""}}};
}

Finding PortError(const ChainFacts& chain, const PortUnderTest& port, const std::error_code& ec) {
  Facts facts = PortFacts(port);
  facts.emplace_back("error", platform::ErrorText(ec));
  // Both the text and the raw value of the error are kept, since the number alone depends on the
  // error's category.
  facts.emplace_back("error_code", std::to_string(ec.value()));
  return {finding_code::kPortError,
          "Порт " + PortOf(chain, port) + " не открывается: " + platform::ErrorText(ec) + ".",
          facts};
}

Finding NoAnswer(const ChainFacts& chain, const PortUnderTest& port, const std::string& failure) {
  Facts facts = PortFacts(port);
  // The reply time-out recorded is device::timeout::kIdentify, and error holds the link's text
  // from the failed Identify.
  facts.insert(facts.end(), {{"request", "Identify"},
                             {"reply_timeout_ms", std::to_string(device::timeout::kIdentify)},
                             {"error", failure}});
  return {finding_code::kNoAnswer,
          "Порт " + PortOf(chain, port) +
              " открывается, но МК не отвечает на запрос идентификации. Вероятно, в МК работает "
              "его прошивка, а не загрузчик, или к порту подключено другое устройство с теми же "
              "идентификаторами USB: запустите МК в режиме загрузчика и повторите.",
          facts};
}

Finding Ok(const ChainFacts& chain, const PortUnderTest& port, const device::Identity& id) {
  Facts facts = PortFacts(port);
  // The type is padded to two hex digits and the version to four, so type 5 with version 0x102
  // gives "0x05" and "0x0102".
  facts.emplace_back("type", Hex(id.type, 2));
  facts.emplace_back("version", Hex(id.version, 4));
  return {finding_code::kOk,
          "МК отвечает на порту " + PortOf(chain, port) + ": тип " + Hex(id.type, 2) + ", версия " +
              Hex(id.version, 4) + ".",
          facts};
}

}  // namespace qv::findings
