// PictThumb's row in the COM server table: its class, description and default extension.
#include "ImageThumbnailProvider.h"
#include "engine/ComServer.h"

PEEKORA_COM_SERVER(ServerDescription{peekora::CLSID_PictThumb, L"Orvane Peekora / Thumbnail Handler for Image Files", L".bmp",
                                     KEY_WOW64_32KEY, &ImageThumbnailProvider::Create});
