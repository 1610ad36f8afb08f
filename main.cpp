// The process entry: hands control to the platform layer's entry point.
#include "platform/platform.h"

int main() { return win_main(host_module_instance(), nullptr, "", 1); }
