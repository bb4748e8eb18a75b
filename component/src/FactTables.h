// What the tables of facts (WindowFacts, ElementFacts) share.
#pragma once

#include <cstddef>

namespace quendel {

// Whether each entry of a table of facts stands at the index of its id, as
// Fact() looks it up.
template <typename Table>
constexpr bool InIdOrder(const Table& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (static_cast<std::size_t>(table[i].id) != i) return false;
  }
  return true;
}

}  // namespace quendel
