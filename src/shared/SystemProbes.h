#pragma once
// Questions about the machine. They answer false on any failure.
#include "platform/messages/WindowHook.h"
#include "platform/text/CString.h"

// Whether a file can be created in `folder` (with or without a trailing "/"):
// a new file of a unique name beginning ".tempfilename" is created and
// deleted again; no existing file is touched.
bool isFolderWritable(const CString& folder);

// Whether a process runs whose executable file name is `exeName`, the whole
// name compared with A-Z folded ("outlook.exe" matches "OUTLOOK.EXE",
// "XOUTLOOK.EXE" does not).
bool isProcessRunning(const char16_t* exeName);

// Interfaces that are up and running and not loopback.
int countActiveNetworkInterfaces();
bool hasActiveNetworkInterface();

// The window exists and was created by the calling thread.
bool isOwnThreadWindow(HWND window);
