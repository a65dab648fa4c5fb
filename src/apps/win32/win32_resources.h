#pragma once

// The ids of the desktop program's resources, shared by the resource script and the code.
#define QV_PICTURE_RESOURCE 101
