// Compiled once per include probe: see CMakeLists.txt beside it.
#include PROBE_HEADER
