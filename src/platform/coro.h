// The one place that picks the coroutine header: <coroutine>, or <experimental/coroutine> where libc++ lacks it.
#pragma once

#if defined(__has_include)
#if __has_include(<coroutine>) && !defined(TU_FORCE_EXPERIMENTAL_CORO)
#include <coroutine>
namespace tu::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace tu::coro
#else
#include <experimental/coroutine>
namespace tu::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace tu::coro
#endif
#endif
