#pragma once
// An object command's data arrives as an untyped pointer to the caller's
// value of the type the command expects.

template <typename T>
T& CommandData(void* data) {
  return *static_cast<T*>(data);
}
