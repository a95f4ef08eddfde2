// The engine expects every library that links it to describe its COM server; this test program
// describes one that creates nothing.
#include "MediaTestSupport.h"
#include "engine/ComServer.h"

namespace peekora_test {
const CLSID kTestClassId = {0x5e1d0a7c, 0x2b3f, 0x4c1e, {0x9a, 0x55, 0x3d, 0x0e, 0x71, 0x42, 0x6b, 0x18}};
}

PEEKORA_COM_SERVER(ServerDescription{peekora_test::kTestClassId, L"Engine media tests", L".test", KEY_WOW64_64KEY,
                                     []() -> IUnknown* { return nullptr; }});
