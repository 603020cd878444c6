// Force-included into every native (non-Windows) compile of the library's
// sources: the few C runtime names that MinGW has and glibc spells otherwise.
#pragma once

#include <strings.h>

#define _strnicmp strncasecmp
#define _stricmp strcasecmp
