// The library's one row: the system's media extractor class, with the image extractor served
// by the same object.
#include "DesktopExtractor.h"
#include "SystemExtractorIds.h"
#include "comserver/ComServer.h"

namespace {

constexpr CLSID kAlsoServed[] = {peekora::thumbnailers::kImageExtractorClass};

}  // namespace

PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{
    .classId = peekora::thumbnailers::kMediaExtractorClass,
    .description = L"Desktop thumbnailers",
    .create = &peekora::thumbnailers::DesktopExtractor::Create,
    .moreClassIds = kAlsoServed,
})
