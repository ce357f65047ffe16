// What the scripted side of the host seam (platform_host.cpp) asks of the file-system
// side, which each host system implements on its own calls (platform_host_posix.cpp,
// platform_host_windows.cpp).
#pragma once

// Whether the system creates a path of this length, as the NT family of Windows would.
bool HostPathFits(const char* path);
