#pragma once

// What every C function shares: the mapping of opaque handles to library objects, the null
// test, the error path and the container walk. A function is one line over these.

#include <atomic>
#include <cassert>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

#include "vantel/capi/Vantel1.h"
#include "vantel/runtime/Exception.h"

namespace zent::capi {

// The library type behind each handle type; a handle is that object's address.
template <class Handle>
struct Real;

#define ZENT_CAPI_HANDLE(Handle, Type)                                                   \
  template <>                                                                          \
  struct Real<Handle> {                                                                \
    using type = Type;                                                                 \
  };                                                                                   \
  inline Handle* handleOf(const Type* object) {                                        \
    return reinterpret_cast<Handle*>(const_cast<Type*>(object));                       \
  }

template <class T>
concept IsHandle = requires { typename Real<std::remove_const_t<T>>::type; };

// The object behind a handle, null for null.
template <class T>
auto* objectOf(T* handle) {
  return reinterpret_cast<typename Real<std::remove_const_t<T>>::type*>(const_cast<std::remove_const_t<T>*>(handle));
}

// What every _delete does: null is ignored, classes with virtual operations go through their
// virtual destructor.
template <class T>
void destroy(T* handle) {
  delete objectOf(handle);
}

// A handle argument becomes a reference to its object; any other pointer (a caller buffer)
// is passed on as it is.
template <class T>
decltype(auto) open(T* pointer) {
  if constexpr (IsHandle<T>) {
    return *objectOf(pointer);
  } else {
    return pointer;
  }
}

// The handler a caller without exceptions stored; null lets exceptions pass.
extern std::atomic<zent_ExceptionHandler> exceptionHandler;

// Calls the stored handler with the code and text of the exception being handled.
void reportCurrentException(zent_ExceptionHandler handler);

// Runs body; with a handler stored, an exception goes to the handler and gives neutral.
template <class R, class Body>
R guarded(R neutral, Body&& body) {
  const zent_ExceptionHandler handler = exceptionHandler.load(std::memory_order_relaxed);
  if (handler == nullptr) return body();
  try {
    return body();
  } catch (...) {
    reportCurrentException(handler);
  }
  return neutral;
}

template <class Body>
void guarded(Body&& body) {
  const zent_ExceptionHandler handler = exceptionHandler.load(std::memory_order_relaxed);
  if (handler == nullptr) return body();
  try {
    body();
  } catch (...) {
    reportCurrentException(handler);
  }
}

// The function's neutral result when a pointer argument is null, else body over the opened
// arguments, on the error path above.
template <class R, class Body, class... P>
R call(R neutral, Body&& body, P*... pointers) {
  if (((pointers == nullptr) || ...)) return neutral;
  return guarded(neutral, [&]() -> R { return body(open(pointers)...); });
}

template <class Body, class... P>
void run(Body&& body, P*... pointers) {
  if (((pointers == nullptr) || ...)) return;
  guarded([&] { body(open(pointers)...); });
}

// Element i counted from the first (0 and below give the first); end() at or above the size.
template <class Container>
auto walk(const Container& container, int32_t i) {
  auto position = container.begin();
  for (int32_t step = 0; step < i && position != container.end(); ++step) ++position;
  assert(position != container.end() && "index at or above the container's size");
  return position;
}

// The element at i, or a zeroed value past the end.
template <class Container>
auto elementAt(const Container& container, int32_t i) {
  auto position = walk(container, i);
  return position != container.end() ? *position : typename Container::value_type{};
}

template <class Container>
int32_t sizeOf(const Container& container) {
  return static_cast<int32_t>(container.size());
}

// Builds a text result in the caller's handle and returns the handle.
template <class Text>
zent_string* fill(zent_string* result, std::string& target, Text&& text) {
  target = std::forward<Text>(text);
  return result;
}

// A text getter of the object behind handle, built in the caller's result handle.
template <auto Get, class H>
zent_string* textResult(zent_string* result, const H* handle) {
  return call(result, [=](std::string& r, const auto& object) { return fill(result, r, (object.*Get)()); }, result, handle);
}

} // namespace zent::capi
