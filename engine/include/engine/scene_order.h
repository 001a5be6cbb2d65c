#pragma once
// Lists of components kept in the order a search of the scene by type yields them: objects in
// creation order, then an object's components in attach order. Systems that step their members
// every frame keep such a list (entered on enable, left on disable) instead of searching the scene,
// and the order keeps what they do, and what it draws from the seeded random, as before.
#include <algorithm>
#include <vector>

#include "engine/object.h"

namespace engine {

template <class T>
bool ListedBefore(const T* a, const T* b) {
  const uint64_t oa = a->gameObject().creationOrder(), ob = b->gameObject().creationOrder();
  return oa != ob ? oa < ob : a->attachOrder() < b->attachOrder();
}

// Adds c in its place; a second add is a no-op.
template <class T>
void InsertInSceneOrder(std::vector<T*>& list, T& c) {
  auto it = std::lower_bound(list.begin(), list.end(), &c, ListedBefore<T>);
  if (it != list.end() && *it == &c) return;
  list.insert(it, &c);
}

template <class T>
void EraseInSceneOrder(std::vector<T*>& list, T& c) {
  auto it = std::lower_bound(list.begin(), list.end(), &c, ListedBefore<T>);
  if (it != list.end() && *it == &c) list.erase(it);
}

}  // namespace engine
