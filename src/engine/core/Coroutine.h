#pragma once
// The C++20 coroutine names in std: from <coroutine> where the standard
// library has it, otherwise from <experimental/coroutine> (the older libc++
// of the WebAssembly toolchain has only that one; the compiler then takes
// the experimental traits, and these names are the same types).

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace std
#endif
