#pragma once
// The device's hardware model, which decides whether it can mirror to a second screen. A
// phone reports it as "hw.machine"; here it is a setting, NUBI_HW_MACHINE, and without one the
// processor's architecture (as a simulator reports "x86_64"), which can mirror.
#include <QString>

namespace app {

inline constexpr char kHardwareMachineEnvironment[] = "NUBI_HW_MACHINE";

QString hardwareMachine();
// The early models that cannot drive a second screen answer false; every other, known or not,
// true.
bool isSecondScreenCapable(const QString& machine);

}  // namespace app
