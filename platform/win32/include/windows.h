// Umbrella header of the Win32 stand-in layer: the types and every area that is built.
#pragma once
#include "win32/types.h"
#if __has_include("win32/text.h")
#include "win32/text.h"
#endif
#if __has_include("win32/threads.h")
#include "win32/threads.h"
#endif
#if __has_include("win32/files.h")
#include "win32/files.h"
#endif
#if __has_include("win32/registry.h")
#include "win32/registry.h"
#endif
#if __has_include("win32/shell.h")
#include "win32/shell.h"
#endif
#if __has_include("win32/module.h")
#include "win32/module.h"
#endif
#if __has_include("win32/user.h")
#include "win32/user.h"
#endif
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif
#if __has_include("win32/user_dialogs.h")
#include "win32/user_dialogs.h"
#endif
#if __has_include("win32/process.h")
#include "win32/process.h"
#endif
#if __has_include("win32/system.h")
#include "win32/system.h"
#endif
#if __has_include("win32/window.h")
#include "win32/window.h"
#endif
#if __has_include("win32/ole.h")
#include "win32/ole.h"
#endif
#if __has_include("win32/comdlg.h")
#include "win32/comdlg.h"
#endif
#if __has_include("win32/menu.h")
#include "win32/menu.h"
#endif
#if __has_include("win32/gdi_objects.h")
#include "win32/gdi_objects.h"
#endif
#if __has_include("win32/edit.h")
#include "win32/edit.h"
#endif
