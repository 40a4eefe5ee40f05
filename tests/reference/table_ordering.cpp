// Sorting and aligning a table of records: the comparators, a stable sort, and blanks inserted
// in front of each name token.
#include "tests/reference/table_ordering.h"

#include <algorithm>

namespace vandrel::engine {

int CompareByFunctionName(const PrototypeRecord& a, const PrototypeRecord& b) {
  // Any nonzero result settles the order here, so the names are compared only for records with
  // equal module paths.
  if (int modules = CompareStrings(a.modulePath, b.modulePath)) return modules;
  // A view spares copying both texts at every comparison. namePosition may at most equal the
  // text's length, since substr throws beyond it.
  return CompareStrings(std::string_view(a.text).substr(a.namePosition),
                        std::string_view(b.text).substr(b.namePosition));
}

int CompareByReturnType(const PrototypeRecord& a, const PrototypeRecord& b) {
  if (int modules = CompareStrings(a.modulePath, b.modulePath)) return modules;
  return CompareStrings(a.text, b.text);
}

void SortPrototypes(std::vector<PrototypeRecord>& records, SortMode mode) {
  auto sortBy = [&records](int (*compare)(const PrototypeRecord&, const PrototypeRecord&)) {
    // Equal records must give false both ways, which "< 0" does; "<= 0" would break the strict
    // ordering that stable_sort requires.
    std::stable_sort(records.begin(), records.end(),
                     [compare](const PrototypeRecord& a, const PrototypeRecord& b) { return compare(a, b) < 0; });
  };
  switch (mode) {
    case SortMode::ByName:
      sortBy(CompareByFunctionName);
      break;
    case SortMode::ByType:
      sortBy(CompareByReturnType);
      break;
    default:   // Unsorted, and any other value: the order of discovery
      break;
  }
}

std::size_t AlignedNameColumn(const std::vector<PrototypeRecord>& records) {
  std::size_t nameColumn = 0;
  for (const PrototypeRecord& record : records) nameColumn = std::max(nameColumn, record.namePosition);
  return nameColumn;
}

void AlignNames(std::vector<PrototypeRecord>& records) {
  const std::size_t nameColumn = AlignedNameColumn(records);
  for (PrototypeRecord& record : records) {
    // Cannot wrap below zero, as nameColumn is the maximum over these same records. With names at
    // 4 and 9, the first gets 5 blanks and the second none.
    std::size_t blanks = nameColumn - record.namePosition;
    if (blanks == 0) continue;
    record.text.insert(record.namePosition, blanks, ' ');
    // Keeps the position on the name's first character, so a second alignment finds nothing to
    // insert.
    record.namePosition += blanks;
  }
}

}  // namespace vandrel::engine
