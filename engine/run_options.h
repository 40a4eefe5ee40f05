// The options of a generation run: the order of the prototypes, alignment and the module
// headers' path. The fileset store keeps them too, so they stand apart from the run itself.
#pragma once

namespace vandrel::engine {

enum class SortMode { Unsorted, ByName, ByType };

struct RunOptions {
  SortMode sort = SortMode::Unsorted;
  bool align = true;
  bool fullPath = false;
};

}  // namespace vandrel::engine
