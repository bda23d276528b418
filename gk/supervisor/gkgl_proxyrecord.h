#pragma once
// Recording a GKGL call as a command: the arguments are stored by value in
// the record's payload and the same slot is called on the real driver at
// replay. A pointer argument whose target must be copied (a vector, a matrix,
// a colour) is stored as Copied<T> and handed back as a pointer to the copy,
// or null when the caller passed null. A texture record is stored as
// RecordedTexture and handed to the driver as the driver texture it holds
// when the command is replayed.
#include <array>
#include <cstddef>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"

namespace proxyrecord {

template <class T>
struct Copied {
  T value;
  bool present;
};

template <class T>
Copied<T> Copy(const T* source) {
  return source ? Copied<T>{*source, true} : Copied<T>{T{}, false};
}

template <size_t N>
Copied<std::array<float, N>> CopyFloats(const float* source) {
  Copied<std::array<float, N>> c{{}, source != nullptr};
  if (source)
    for (size_t i = 0; i < N; ++i) c.value[i] = source[i];
  return c;
}

struct RecordedTexture {
  GKGLTexture* record;
};

template <class T>
struct IsCopied : std::false_type {};
template <class T>
struct IsCopied<Copied<T>> : std::true_type {};

template <class T>
struct IsFloatArray : std::false_type {};
template <size_t N>
struct IsFloatArray<std::array<float, N>> : std::true_type {};

template <class Param, class Stored>
Param ReplayArg(Stored& stored) {
  if constexpr (std::is_same_v<Stored, RecordedTexture>) {
    return DriverTextureOf(stored.record);
  } else if constexpr (IsCopied<Stored>::value) {
    if (!stored.present) return nullptr;
    if constexpr (IsFloatArray<decltype(stored.value)>::value)
      return stored.value.data();
    else
      return &stored.value;
  } else {
    return static_cast<Param>(stored);
  }
}

template <class F>
struct Slot;
template <class R, class... P>
struct Slot<R (GKGL::*)(P...)> {
  using Params = std::tuple<P...>;
};

template <auto Method, class Tuple, size_t... I>
void Invoke(GKGL* driver, Tuple& stored, std::index_sequence<I...>) {
  using Params = typename Slot<decltype(Method)>::Params;
  (driver->*Method)(ReplayArg<std::tuple_element_t<I, Params>>(std::get<I>(stored))...);
}

template <auto Method, class... Stored>
void Replay(GKGL* driver, void* payload) {
  if constexpr (sizeof...(Stored) == 0) {
    (driver->*Method)();
  } else {
    auto& stored = *static_cast<std::tuple<Stored...>*>(payload);
    Invoke<Method>(driver, stored, std::index_sequence_for<Stored...>{});
  }
}

}  // namespace proxyrecord

template <auto Method, class... Stored>
void GKGL_Proxy::RecordCall(Stored... stored) {
  using Payload = std::tuple<Stored...>;
  static_assert(std::is_trivially_destructible_v<Payload>, "payloads are never destroyed");
  static_assert(alignof(Payload) <= 8, "payloads are 8-byte aligned");
  if constexpr (sizeof...(Stored) == 0) {
    RecordCommand(&proxyrecord::Replay<Method>, 0);
  } else {
    void* payload = RecordCommand(&proxyrecord::Replay<Method, Stored...>, sizeof(Payload));
    new (payload) Payload(stored...);
  }
}
