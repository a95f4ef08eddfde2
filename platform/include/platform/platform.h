// Everything the portable runtime offers, in one include.
#pragma once

#include "platform/com.h"
#include "platform/debugapi.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/objidl.h"
#include "platform/picture.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "platform/wintypes.h"
