// ReelThumb's row of the COM server table: its class, names and registry view.
#include "VideoThumbnailProvider.h"
#include "engine/ComServer.h"

PEEKORA_COM_SERVER(ServerDescription{peekora::CLSID_ReelThumb, L"Orvane Peekora / Thumbnail Handler for Video Files", L".mkv",
                                     KEY_WOW64_32KEY, &VideoThumbnailProvider::Create});
