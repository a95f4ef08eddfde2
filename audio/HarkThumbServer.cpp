// HarkThumb's row of the COM server table: its class, names and registry view.
#include "AudioThumbnailProvider.h"
#include "engine/ComServer.h"

PEEKORA_COM_SERVER(ServerDescription{peekora::CLSID_HarkThumb, L"Orvane Peekora / Thumbnail Handler for Audio Files", L".flac",
                                     KEY_WOW64_64KEY, &AudioThumbnailProvider::Create});
