// The library's one row: the system's media extractor class, with the image extractor served
// by the same object.
#include "DesktopExtractor.h"
#include "platform/systemextractors.h"
#include "comserver/ComServer.h"

namespace {

constexpr CLSID kAlsoServed[] = {peekora::kSystemImageExtractorClass};

}  // namespace

PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{
    .classId = peekora::kSystemMediaExtractorClass,
    .description = L"Desktop thumbnailers",
    .create = &peekora::thumbnailers::DesktopExtractor::Create,
    .moreClassIds = kAlsoServed,
})
