#pragma once

// The ids of the desktop program's resources, shared by the resource script and the code.
#define QV_PICTURE_RESOURCE 101
// The program's icon: the first icon of the executable, the one Explorer and the taskbar show.
#define QV_ICON_RESOURCE 1
