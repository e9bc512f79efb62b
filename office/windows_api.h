#pragma once
// <windows.h> as the core's Windows code includes it: without the min and max macros, which
// would break std::min and numeric_limits<>::max, and without the parts of the API it never uses.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
