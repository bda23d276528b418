#pragma once
// The links between lights and the mesh objects they reach, kept twice, by
// light and by mesh: a link is in both or in neither, with the same number
// (the order links were made in) on both sides. Each side is ordered by its
// first object and then by that number, so an object's links come in the
// order they were made, and the other side's half of a link is found by
// its object and number at once: taking an object's links out costs a
// lookup for each, not a walk over all the links of each partner.
#include <cstdint>
#include <functional>
#include <set>

template <typename A, typename B>
struct Link {
  A* first;
  uint64_t order;
  B* second;
};

template <typename A, typename B>
struct LinkOrder {
  using is_transparent = void;
  bool operator()(const Link<A, B>& x, const Link<A, B>& y) const {
    if (x.first != y.first) return std::less<A*>()(x.first, y.first);
    return x.order < y.order;
  }
  bool operator()(const Link<A, B>& x, A* y) const { return std::less<A*>()(x.first, y); }
  bool operator()(A* x, const Link<A, B>& y) const { return std::less<A*>()(x, y.first); }
};

template <typename A, typename B>
using LinkSet = std::set<Link<A, B>, LinkOrder<A, B>>;
