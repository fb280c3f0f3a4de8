#pragma once

#include <wx/icon.h>

// The window icon, drawn in code because Linux has no icon resources: a ring
// creature and a ball in a white arena, like the picture the program shows.
// GUI thread only (it draws on a memory device context).
wxIcon makeAppIcon();
