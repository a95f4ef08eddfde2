// The server row the engine library needs when its settings and log code are linked straight
// into the test program (the handler tests go through EngineTestThumb instead).
#include "TestHandlerIds.h"
#include "engine/ComServer.h"

PEEKORA_COM_SERVER(ServerDescription{CLSID_EngineTestThumb, L"Peekora engine test program", L".enginetest",
                                     KEY_WOW64_64KEY, []() -> IUnknown* { return nullptr; }});
