/*
 * Reads the device's machine string, from the environment or else from Qt, and checks it against a
 * fixed list of models that cannot mirror.
 */
#include "app/mirroring/DeviceModel.h"

#include <QSysInfo>
#include <QtGlobal>
#include <array>

namespace app {

QString hardwareMachine() {
    const QString machine = qEnvironmentVariable(kHardwareMachineEnvironment).trimmed();
    return machine.isEmpty() ? QSysInfo::currentCpuArchitecture() : machine;
}

bool isSecondScreenCapable(const QString& machine) {
    // Whole strings are compared, so "iPad2,4" is refused while "iPad2,5" and "x86_64" pass.
    static constexpr std::array<const char*, 13> kCannotMirror = {
        "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,3", "iPod1,1", "iPod2,1",
        "iPod3,1",   "iPad1,1",   "iPad2,1",   "iPad2,2",   "iPad2,3",   "iPad2,4"};
    for (const char* model : kCannotMirror)
        if (machine == QLatin1String(model)) return false;
    return true;
}

}  // namespace app
