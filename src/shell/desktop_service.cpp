#include "shell/desktop_service.h"

#include "jobs/service_cycle.h"
#include "platform/serial_port.h"
#include "shell/device_look.h"

namespace qv {

JobResult RunDesktopService(JobContext& ctx, const DesktopService& service) {
  // The look pumps the window's messages while Identify waits for a silent device; the cycle
  // pumps them between the slices of its pauses.
  DeviceWatch watch(
      [&service] {
        return DeviceAnswers(service.ports, service.registry, service.port(), service.clock,
                             service.trace, HeldPorts::kTake, &service.pump);
      },
      service.clock, nullptr, [](const std::string&) {});
  ServiceRequest request{.image = nullptr,
                         .output = std::nullopt,
                         .watch = std::move(watch),
                         .port_present = [&service] { return service.ports.Probe(service.port()); },
                         .replug_limit_ms = 0,
                         .settle_ms = kDesktopSettleMs,
                         .reset_ms = kDeviceResetMs,
                         .verify = service.verify};
  ServiceResult result = RunServiceCycle(ctx, request);
  return {result.outcome, result.connect_failure};
}

}  // namespace qv
