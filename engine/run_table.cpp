// The run table's arenas and records, and the output text made from it block by block: the
// blocks are found in output order, sorted and measured in parallel, then each is formatted
// in parallel into its own place of the one output text.
#include "engine/run_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/ordering.h"
#include "engine/parallel_work.h"

namespace vandrel::engine {

void* RecordArena::Allocate(std::size_t size) {
  constexpr std::size_t kAlignment = alignof(std::max_align_t);
  size = (size + kAlignment - 1) & ~(kAlignment - 1);
  if (size > left_) {
    const std::size_t blockSize = std::max(size, kBlockSize);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
    next_ = blocks_.back().get();
    left_ = blockSize;
  }
  void* memory = next_;
  next_ += size;
  left_ -= size;
  return memory;
}

RecordArena& RunTable::NewArena() {
  arenas_.push_back(std::make_unique<RecordArena>());
  return *arenas_.back();
}

void RunTable::Store(std::size_t entry, const std::vector<PrototypeRecord>& records, const std::string& modulePath,
                     RecordArena& arena) {
  EntryRecords& slot = entries_[entry];
  slot.read = true;
  if (records.empty()) return;
  std::size_t textBytes = modulePath.size();
  for (const PrototypeRecord& record : records) textBytes += record.text.size();
  auto* stored = static_cast<StoredRecord*>(arena.Allocate(records.size() * sizeof(StoredRecord)));
  char* text = static_cast<char*>(arena.Allocate(textBytes));
  std::memcpy(text, modulePath.data(), modulePath.size());
  slot.modulePath = std::string_view(text, modulePath.size());
  text += modulePath.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& prototype = records[i].text;
    std::memcpy(text, prototype.data(), prototype.size());
    stored[i] = StoredRecord{text, static_cast<std::uint32_t>(prototype.size()),
                             static_cast<std::uint32_t>(records[i].namePosition), static_cast<std::uint32_t>(entry)};
    text += prototype.size();
  }
  slot.records = stored;
  slot.count = static_cast<std::uint32_t>(records.size());
}

namespace {

// One module block of the output: the entries that share a module path, next to each other
// in the output (in list order within it), their records in output order once sorted.
struct Block {
  std::size_t firstEntry = 0;   // in the output's entry order
  std::size_t entryCount = 0;
  // The records in output order: those of the one entry as they stand (direct), or gathered
  // and sorted (rows).
  const StoredRecord* direct = nullptr;
  std::size_t count = 0;
  std::vector<const StoredRecord*> rows;
  std::string header;           // with the output's line ends
  std::size_t textBytes = 0;    // the records' texts
  std::size_t namePositions = 0;
  std::size_t largestNamePosition = 0;
  std::size_t offset = 0;       // where the block starts in the output text
};

// The entries with records, in output order: list order, or for the sorted modes by module
// path (stable, so entries of one path keep list order). Module paths decide every sorted
// comparison first, so records of different paths never change places.
std::vector<const EntryRecords*> EntriesInOutputOrder(const RunTable& table, SortMode sort) {
  std::vector<const EntryRecords*> order;
  for (const EntryRecords& entry : table.Entries()) {
    if (entry.count > 0) order.push_back(&entry);
  }
  if (sort == SortMode::ByName || sort == SortMode::ByType) {
    std::stable_sort(order.begin(), order.end(), [](const EntryRecords* a, const EntryRecords* b) {
      return CompareStrings(a->modulePath, b->modulePath) < 0;
    });
  }
  return order;
}

// A new block wherever the module path changes, as a header is written wherever it changes.
std::vector<Block> SplitIntoBlocks(const std::vector<const EntryRecords*>& order) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || order[i]->modulePath != order[i - 1]->modulePath) {
      blocks.emplace_back();
      blocks.back().firstEntry = i;
    }
    ++blocks.back().entryCount;
  }
  return blocks;
}

// Appends text, each LF as CR LF when asked (a module path may hold a LF too).
void AppendWithLineEnds(std::string& out, std::string_view text, LineEnds lineEnds) {
  for (char c : text) {
    if (c == '\n' && lineEnds == LineEnds::CrLf) out += '\r';
    out += c;
  }
}

// The block's rows in output order, its header, and the figures its size comes from.
template <class Visit>
void ForEachRow(const Block& block, Visit visit) {
  if (block.direct != nullptr) {
    for (std::size_t r = 0; r < block.count; ++r) visit(block.direct[r]);
  } else {
    for (const StoredRecord* row : block.rows) visit(*row);
  }
}

void PrepareBlock(Block& block, const std::vector<const EntryRecords*>& order, const RunOptions& options,
                  dos::PathStyle style, LineEnds lineEnds) {
  const bool sorted = options.sort == SortMode::ByName || options.sort == SortMode::ByType;
  if (block.entryCount == 1 && !sorted) {   // most blocks: one file's records in source order
    block.direct = order[block.firstEntry]->records;
    block.count = order[block.firstEntry]->count;
  } else {
    for (std::size_t e = block.firstEntry; e < block.firstEntry + block.entryCount; ++e) {
      for (std::uint32_t r = 0; r < order[e]->count; ++r) block.rows.push_back(&order[e]->records[r]);
    }
    block.count = block.rows.size();
  }
  auto sortBy = [&block](auto less) { std::stable_sort(block.rows.begin(), block.rows.end(), less); };
  if (options.sort == SortMode::ByName) {
    sortBy([](const StoredRecord* a, const StoredRecord* b) {
      return CompareStrings(a->Text().substr(a->namePosition), b->Text().substr(b->namePosition)) < 0;
    });
  } else if (options.sort == SortMode::ByType) {
    sortBy([](const StoredRecord* a, const StoredRecord* b) { return CompareStrings(a->Text(), b->Text()) < 0; });
  }
  ForEachRow(block, [&block](const StoredRecord& row) {
    block.textBytes += row.length;
    block.namePositions += row.namePosition;
    block.largestNamePosition = std::max<std::size_t>(block.largestNamePosition, row.namePosition);
  });
  AppendWithLineEnds(block.header, ModuleHeader(std::string(order[block.firstEntry]->modulePath), options.fullPath, style),
                     lineEnds);
}

// The block's bytes in the output: with a name column, every name is moved to it (the column
// is the largest name position of all, so no record stands beyond it).
std::size_t BlockSize(const Block& block, std::size_t nameColumn, std::size_t lineEndSize) {
  std::size_t size = block.header.size() + block.textBytes + block.count * lineEndSize;
  if (nameColumn > 0) size += block.count * nameColumn - block.namePositions;
  return size;
}

char* WriteBlock(const Block& block, char* out, std::size_t nameColumn, std::string_view lineEnd) {
  std::memcpy(out, block.header.data(), block.header.size());
  out += block.header.size();
  ForEachRow(block, [&out, nameColumn, lineEnd](const StoredRecord& row) {
    const std::size_t padding = nameColumn > row.namePosition ? nameColumn - row.namePosition : 0;
    if (padding == 0) {
      std::memcpy(out, row.text, row.length);
      out += row.length;
    } else {
      std::memcpy(out, row.text, row.namePosition);
      out += row.namePosition;
      std::memset(out, ' ', padding);
      out += padding;
      std::memcpy(out, row.text + row.namePosition, row.length - row.namePosition);
      out += row.length - row.namePosition;
    }
    std::memcpy(out, lineEnd.data(), lineEnd.size());
    out += lineEnd.size();
  });
  return out;
}

}  // namespace

// Neighbouring blocks formatted and compared together, so that a comparison reads this much of
// the file at least (many outputs have a block of a few lines per source).
constexpr std::size_t kComparedAtOnce = 256 * 1024;

// Whether existing holds every block: each thread formats runs of neighbouring blocks into a
// buffer of its own and compares them; the first difference ends the comparison.
bool ExistingHoldsBlocks(const ExistingOutput& existing, const std::vector<Block>& blocks, std::size_t nameColumn,
                         std::string_view lineEnd, unsigned threads) {
  std::vector<std::size_t> runStarts;   // the first block of each run
  for (std::size_t b = 0, runBytes = kComparedAtOnce; b < blocks.size(); ++b) {
    if (runBytes >= kComparedAtOnce) {
      runStarts.push_back(b);
      runBytes = 0;
    }
    runBytes += BlockSize(blocks[b], nameColumn, lineEnd.size());
  }
  runStarts.push_back(blocks.size());
  std::atomic<bool> differs{false};
  TaskCounter comparing(runStarts.size() - 1);
  RunOnThreads(threads, [&](unsigned) {
    std::string buffer;
    for (std::size_t r; comparing.Next(r);) {
      const std::size_t first = runStarts[r], last = runStarts[r + 1];
      const std::size_t end = last < blocks.size() ? blocks[last].offset
                                                   : blocks[last - 1].offset + BlockSize(blocks[last - 1], nameColumn, lineEnd.size());
      const std::size_t size = end - blocks[first].offset;
      if (buffer.size() < size) buffer.resize(size);
      char* out = buffer.data();
      for (std::size_t b = first; b < last; ++b) out = WriteBlock(blocks[b], out, nameColumn, lineEnd);
      if (!existing.Holds(blocks[first].offset, std::string_view(buffer.data(), size))) {
        differs = true;
        comparing.Stop();
      }
    }
  });
  return !differs;
}

OutputText FormatRunTable(const RunTable& table, const RunOptions& options, dos::PathStyle style,
                          LineEnds lineEnds, unsigned jobs, const ExistingOutput* existing, bool* unchanged) {
  const std::string_view lineEnd = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
  const std::vector<const EntryRecords*> order = EntriesInOutputOrder(table, options.sort);
  std::vector<Block> blocks = SplitIntoBlocks(order);
  const unsigned threads = static_cast<unsigned>(std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(blocks.size(), 1)));

  TaskCounter preparing(blocks.size());
  RunOnThreads(threads, [&](unsigned) {
    for (std::size_t b; preparing.Next(b);) PrepareBlock(blocks[b], order, options, style, lineEnds);
  });

  std::size_t nameColumn = 0;
  if (options.align) {
    for (const Block& block : blocks) nameColumn = std::max(nameColumn, block.largestNamePosition);
  }
  std::size_t size = 0;
  for (Block& block : blocks) {
    block.offset = size;
    size += BlockSize(block, nameColumn, lineEnd.size());
  }
  if (unchanged != nullptr) *unchanged = false;
  if (existing != nullptr && existing->Size() == size + lineEnd.size() &&
      existing->Holds(size, lineEnd) && ExistingHoldsBlocks(*existing, blocks, nameColumn, lineEnd, threads)) {
    if (unchanged != nullptr) *unchanged = true;
    return OutputText();
  }
  OutputText text(size + lineEnd.size());
  TaskCounter writing(blocks.size());
  RunOnThreads(threads, [&](unsigned) {
    for (std::size_t b; writing.Next(b);) WriteBlock(blocks[b], text.Data() + blocks[b].offset, nameColumn, lineEnd);
  });
  std::memcpy(text.Data() + size, lineEnd.data(), lineEnd.size());
  return text;
}

}  // namespace vandrel::engine
