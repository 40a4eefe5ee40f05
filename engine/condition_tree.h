// The #if groups that a source's definitions stand in, kept as a tree: every branch of a group
// names the branch its group stands in, and a record names its innermost branch (0: none).
// The header is written with the same nesting: between two records, only the groups they do
// not share are closed and opened, so its size is that of the source's groups, not of every
// record's whole chain of conditions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vandrel::engine {

// One branch of a #if group as the header writes it. Branches are numbered in source order,
// so the later branches of a group have larger numbers; [0] stands for file scope.
struct ConditionBranch {
  std::uint32_t parent = 0;     // the branch its group stands in (0: file scope)
  std::uint32_t group = 0;      // the group's first branch (itself for a first branch)
  std::uint32_t previous = 0;   // the branch in front of it in its group (0 for a first branch)
  std::uint32_t depth = 0;      // groups from file scope to its own, its own counted
  std::string directive;        // "#if defined(X)", "#elif A > 1", "#else"
};

// Writes the directives that lead from branch from (open now) to branch to, of one table (an
// indexable of entries with parent, group, previous, depth and directive): the groups that to
// does not stand in are closed, a later branch of an open group is reached through the
// branches in front of it (empty, so that the chain of #elif tests stays as the source's), and
// a group newly opened is written from its first branch. put(line) takes each line without its
// line end; path is scratch room. Between neighbours in source order this writes what lies
// between them in the source, so a whole file's text is linear in the source's groups.
template <class Table, class Put>
void SwitchBranch(const Table& table, std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>& path,
                  Put&& put) {
  if (from == to) return;
  path.clear();   // branches to open, innermost first
  while (table[from].depth > table[to].depth) {
    put("#endif");
    from = table[from].parent;
  }
  while (table[to].depth > table[from].depth) {
    path.push_back(to);
    to = table[to].parent;
  }
  while (from != to) {
    if (table[from].group == table[to].group && from < to) {   // on in the open group
      const std::size_t mark = path.size();
      for (std::uint32_t b = to; b != from; b = table[b].previous) path.push_back(b);
      for (std::size_t i = path.size(); i > mark; --i) put(table[path[i - 1]].directive);
      path.resize(mark);
      from = to;
      break;
    }
    put("#endif");
    from = table[from].parent;
    path.push_back(to);
    to = table[to].parent;
  }
  for (std::size_t i = path.size(); i > 0; --i) {   // each group from its first branch on
    const std::uint32_t branch = path[i - 1];
    const std::size_t mark = path.size();
    for (std::uint32_t b = branch;; b = table[b].previous) {
      path.push_back(b);
      if (table[b].group == b) break;
    }
    for (std::size_t j = path.size(); j > mark; --j) put(table[path[j - 1]].directive);
    path.resize(mark);
  }
}

}  // namespace vandrel::engine
