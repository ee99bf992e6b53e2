// Included before headers that use the names Xlib defines as macros (Bool, None, Status),
// in a test file of a batch where Xlib may already have come: the macros are set aside
// until tests/support/xlib_macros_on.hpp. No include guard: a batch may use it many times.
#pragma push_macro("Bool")
#pragma push_macro("None")
#pragma push_macro("Status")
#undef Bool
#undef None
#undef Status
