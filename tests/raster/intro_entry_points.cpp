// The platform library's message loop calls the intro's entry points; the raster suites link the
// platform for the clip rectangle and never run the loop.
#include "platform/platform.h"

int demo_init(int)
{
    return 1;
}

int demo_frame(int)
{
    return 1;
}

int demo_shutdown(int)
{
    return 1;
}
