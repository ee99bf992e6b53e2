// Gives Xlib's macros back after tests/support/xlib_macros_off.hpp. No include guard.
#pragma pop_macro("Status")
#pragma pop_macro("None")
#pragma pop_macro("Bool")
