// The system version, read through the platform's version query.
#include "SystemVersion.h"

#include "platform/sysinfo.h"

namespace peekora::conf {

SystemVersion SystemVersion::Read() {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    SystemVersion version;
    if (GetVersionExW(&info)) {
        version.major = info.dwMajorVersion;
        version.minor = info.dwMinorVersion;
    }
    return version;
}

const SystemVersion& SystemVersion::Current() {
    static const SystemVersion current = Read();
    return current;
}

}  // namespace peekora::conf
