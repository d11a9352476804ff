#pragma once
// The one diagnostic log call. Diagnostic texts name "[ Class::method ]" and a
// level tag; nothing is written, so no behaviour may depend on them.

template <class... Args>
inline void trace(const char16_t* /*format*/, const Args&... /*args*/) {}
