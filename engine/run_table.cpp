// The run table's arenas and records, and the output text made from it block by block: the
// blocks are found in output order, sorted and measured in parallel, then each is formatted
// in parallel into its own place of the one output text.
#include "engine/run_table.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>

#include "engine/character_classes.h"
#include "engine/ordering.h"
#include "engine/parallel_work.h"
#include "engine/shared_header.h"

namespace vandrel::engine {

void RecordArena::FreeBlock::operator()(char* block) const { std::free(block); }

void* RecordArena::Allocate(std::size_t size) {
  constexpr std::size_t kAlignment = alignof(std::max_align_t);
  size = (size + kAlignment - 1) & ~(kAlignment - 1);
  if (size > left_) {
    char* block = nullptr;
    std::size_t blockSize = 0;
    if (next_ == nullptr) {   // the first block
      blockSize = std::max(size, kBlockSize);
      block = static_cast<char*>(std::malloc(blockSize));
    } else {
      blockSize = (std::max(size, kLaterBlockSize) + kHugePage - 1) & ~(kHugePage - 1);
      block = AllocateHugePages(blockSize);
    }
    if (block == nullptr) throw std::bad_alloc();
    blocks_.emplace_back(block);
    next_ = block;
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

std::vector<RecordArena*> RunTable::NewArenas(std::size_t count) {
  std::vector<RecordArena*> made;
  if (count == 0) return made;
  char* blocks = static_cast<char*>(std::malloc(count * RecordArena::kBlockSize));
  if (blocks == nullptr) throw std::bad_alloc();
  firstBlocks_.emplace_back(blocks);
  for (std::size_t a = 0; a < count; ++a) {
    arenas_.push_back(std::make_unique<RecordArena>(blocks + a * RecordArena::kBlockSize, RecordArena::kBlockSize));
    made.push_back(arenas_.back().get());
  }
  return made;
}

bool IsDeclaredStatic(std::string_view prototype, std::size_t namePosition) {
  std::string_view head = prototype.substr(0, namePosition);
  for (std::size_t at = head.find("static"); at != std::string_view::npos; at = head.find("static", at + 1)) {
    bool starts = at == 0 || !IsWordByte(head[at - 1]);
    bool ends = at + 6 == head.size() || !IsWordByte(head[at + 6]);
    if (starts && ends) return true;
  }
  return false;
}

namespace {

// Equal paths have equal digests; the length and the last eight bytes tell most unequal ones.
std::uint64_t PathDigest(std::string_view path) {
  std::uint64_t last = 0;
  const std::size_t bytes = std::min<std::size_t>(path.size(), sizeof last);
  std::memcpy(&last, path.data() + path.size() - bytes, bytes);
  return last ^ (path.size() * 0x9E3779B97F4A7C15u);
}

// Without an early exit, so that the loop is made sixteen bytes a step.
bool HasCapitalLetter(std::string_view text) {
  bool found = false;
  for (char c : text) found |= static_cast<unsigned char>(c - 'A') < 26;
  return found;
}

// The #if branches an entry's records stand in, their directives too, copied into arena.
const StoredBranch* StoreBranches(const std::vector<ConditionBranch>& conditions, RecordArena& arena) {
  std::size_t directiveBytes = 0;
  for (const ConditionBranch& branch : conditions) directiveBytes += branch.directive.size();
  auto* branches = static_cast<StoredBranch*>(arena.Allocate(conditions.size() * sizeof(StoredBranch)));
  char* at = static_cast<char*>(arena.Allocate(directiveBytes));
  for (std::size_t c = 0; c < conditions.size(); ++c) {
    const ConditionBranch& branch = conditions[c];
    std::memcpy(at, branch.directive.data(), branch.directive.size());
    branches[c] = StoredBranch{branch.parent, branch.group, branch.previous, branch.depth,
                               std::string_view(at, branch.directive.size())};
    at += branch.directive.size();
  }
  return branches;
}

}  // namespace

void RunTable::Store(std::size_t entry, const std::vector<PrototypeRecord>& records, std::string_view listEntry,
                     RecordArena& arena, StaticFilter statics, const std::vector<ConditionBranch>& conditions) {
  EntryRecords& slot = entries_[entry];
  slot.read = true;
  auto kept = [statics](const PrototypeRecord& record) {
    return statics == StaticFilter::Keep ||
           IsDeclaredStatic(record.text, record.namePosition) == (statics == StaticFilter::Only);
  };
  // Most list entries are lower case already: those are the module path as they stand.
  const bool lowerCased = !HasCapitalLetter(listEntry);
  std::size_t textBytes = lowerCased ? 0 : listEntry.size();
  std::size_t count = 0;
  for (const PrototypeRecord& record : records) {
    if (!kept(record)) continue;
    textBytes += record.comment.size() + record.text.size();
    ++count;
  }
  if (count == 0) return;
  if (conditions.size() > 1) slot.conditions = StoreBranches(conditions, arena);
  auto* stored = static_cast<StoredRecord*>(arena.Allocate(count * sizeof(StoredRecord)));
  char* text = static_cast<char*>(arena.Allocate(textBytes));
  if (lowerCased) {
    slot.modulePath = listEntry;
  } else {
    dos::LowerCaseInto(listEntry, text);
    slot.modulePath = std::string_view(text, listEntry.size());
    text += listEntry.size();
  }
  slot.pathDigest = PathDigest(slot.modulePath);
  std::size_t i = 0;
  for (const bool variables : {false, true}) {
    for (const PrototypeRecord& record : records) {
      if (record.variable != variables || !kept(record)) continue;
      const std::string& prototype = record.text;
      std::memcpy(text, record.comment.data(), record.comment.size());
      text += record.comment.size();
      std::memcpy(text, prototype.data(), prototype.size());
      stored[i++] = StoredRecord{text,
                                 static_cast<std::uint32_t>(prototype.size()),
                                 static_cast<std::uint32_t>(record.namePosition),
                                 static_cast<std::uint32_t>(entry),
                                 record.line,
                                 slot.conditions != nullptr ? record.condition : 0,
                                 static_cast<std::uint32_t>(record.comment.size()),
                                 record.variable};
      text += prototype.size();
    }
  }
  slot.records = stored;
  slot.count = static_cast<std::uint32_t>(count);
}

namespace {

// One module block of the output: the entries that share a module path, next to each other
// in the output (in list order within it), their records in output order once sorted.
struct Block {
  // Its first entry: the module path, and the records of a block of one entry in source order.
  const EntryRecords* first = nullptr;
  // The records in output order when they are gathered and sorted (its part of the run's row
  // table); null: first's records as they stand.
  const StoredRecord** rows = nullptr;
  std::uint32_t firstEntry = 0;   // in the output's entry order
  std::uint32_t entryCount = 0;
  std::size_t count = 0;
  std::size_t textBytes = 0;      // the records' texts
  std::size_t namePositions = 0;
  std::size_t extraBytes = 0;     // the accurate path's lines and comments (WriteBlockWithExtras)
  std::size_t offset = 0;         // where the block starts in the output text
  std::size_t headerSize = 0;     // with the output's line ends
  std::uint32_t largestNamePosition = 0;
  bool extras = false;

  std::string_view ModulePath() const { return first->modulePath; }
};

// Blocks in output order: as many as list entries at most.
using Blocks = std::vector<Block, HugePageAllocator<Block>>;

// What the accurate path's choices add to the blocks.
struct BlockContext {
  const EntryTable* entries = nullptr;
  std::uint32_t firstEntry = 0;   // the list index of (*entries)[0] (RunTable::FirstEntry)
  // By list entry: the file as a location comment names it ("*/" broken up); null: no locations.
  std::vector<std::string>* locationNames = nullptr;
  const std::vector<std::string>* locationFiles = nullptr;
  std::string_view lineEnd;
  HeaderStyle header;
};

// Output bytes through one interface, counted or written.
struct CountingSink {
  std::size_t size = 0;
  void PutHeader(const Block& block, const HeaderStyle&) { size += block.headerSize; }
  void Put(std::string_view bytes) { size += bytes.size(); }
  void Blanks(std::size_t count) { size += count; }
};
struct WritingSink {
  char* out;
  void PutHeader(const Block& block, const HeaderStyle& style) { out = WriteModuleHeader(out, block.ModulePath(), style); }
  void Put(std::string_view bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
  }
  void Blanks(std::size_t count) {
    std::memset(out, ' ', count);
    out += count;
  }
};

// The entries with records, in output order: list order, or for the sorted modes by module
// path (stable, so entries of one path keep list order). Module paths decide every sorted
// comparison first, so records of different paths never change places.
std::vector<const EntryRecords*> EntriesInOutputOrder(const RunTable& table, SortMode sort) {
  std::vector<const EntryRecords*> order;
  order.reserve(table.Entries().size());   // pages never reached are never touched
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
Blocks SplitIntoBlocks(const std::vector<const EntryRecords*>& order) {
  Blocks blocks;
  blocks.reserve(order.size());   // at most one per entry; pages never reached are never touched
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || order[i]->pathDigest != order[i - 1]->pathDigest || order[i]->modulePath != order[i - 1]->modulePath) {
      blocks.emplace_back();
      blocks.back().first = order[i];
      blocks.back().firstEntry = static_cast<std::uint32_t>(i);
    }
    ++blocks.back().entryCount;
    blocks.back().count += order[i]->count;
  }
  return blocks;
}

// Whether a block's records are gathered into rows of their own: in the sorted modes, and
// where more than one entry make the block; the others are written as their entry holds them.
bool GathersRows(const Block& block, SortMode sort) {
  return sort == SortMode::ByName || sort == SortMode::ByType || block.entryCount > 1;
}

// The row table of the blocks that gather their rows, each given its part of it.
using RowTable = std::vector<const StoredRecord*, HugePageAllocator<const StoredRecord*>>;
RowTable LendRows(Blocks& blocks, SortMode sort) {
  std::size_t rows = 0;
  for (const Block& block : blocks) {
    if (GathersRows(block, sort)) rows += block.count;
  }
  RowTable table(rows);
  std::size_t at = 0;
  for (Block& block : blocks) {
    if (!GathersRows(block, sort)) continue;
    block.rows = table.data() + at;
    at += block.count;
  }
  return table;
}

// The block's rows in output order, its header, and the figures its size comes from.
template <class Visit>
void ForEachRow(const Block& block, Visit visit) {
  if (block.rows == nullptr) {
    for (std::size_t r = 0; r < block.count; ++r) visit(block.first->records[r]);
  } else {
    for (std::size_t r = 0; r < block.count; ++r) visit(*block.rows[r]);
  }
}

void PrepareBlock(Block& block, const std::vector<const EntryRecords*>& order, const RunOptions& options,
                  const HeaderStyle& header) {
  if (block.rows != nullptr) {
    const StoredRecord** row = block.rows;
    for (std::size_t e = block.firstEntry; e < block.firstEntry + block.entryCount; ++e) {
      for (std::uint32_t r = 0; r < order[e]->count; ++r) *row++ = &order[e]->records[r];
    }
  }
  // The declarations of variables follow those of functions, sorted among themselves.
  auto sortBy = [&block](auto less) {
    std::stable_sort(block.rows, block.rows + block.count, [&less](const StoredRecord* a, const StoredRecord* b) {
      return a->variable != b->variable ? b->variable : less(a, b);
    });
  };
  if (options.sort == SortMode::ByName) {
    sortBy([](const StoredRecord* a, const StoredRecord* b) {
      return CompareStrings(a->Text().substr(a->namePosition), b->Text().substr(b->namePosition)) < 0;
    });
  } else if (options.sort == SortMode::ByType) {
    sortBy([](const StoredRecord* a, const StoredRecord* b) { return CompareStrings(a->Text(), b->Text()) < 0; });
  } else if (block.rows != nullptr) {   // the entries of one module path, one after another
    std::stable_partition(block.rows, block.rows + block.count, [](const StoredRecord* row) { return !row->variable; });
  }
  // Summed in locals: neighbouring blocks are prepared on other threads, and a store into the
  // block a row would make their cache lines bounce between them.
  std::size_t textBytes = 0, namePositions = 0;
  std::uint32_t largestNamePosition = 0;
  ForEachRow(block, [&](const StoredRecord& row) {
    textBytes += row.length;
    namePositions += row.namePosition;
    largestNamePosition = std::max(largestNamePosition, row.namePosition);
  });
  block.textBytes = textBytes;
  block.namePositions = namePositions;
  block.largestNamePosition = largestNamePosition;
  block.headerSize = ModuleHeaderSize(block.ModulePath(), header);
}

// The block's bytes in the output: with a name column, every name is moved to it (the column
// is the largest name position of all, so no record stands beyond it).
std::size_t BlockSize(const Block& block, std::size_t nameColumn, std::size_t lineEndSize) {
  std::size_t size = block.headerSize + block.textBytes + block.count * lineEndSize + block.extraBytes;
  if (nameColumn > 0) size += block.count * nameColumn - block.namePositions;
  return size;
}

char* WriteBlock(const Block& block, char* out, std::size_t nameColumn, std::string_view lineEnd,
                 const HeaderStyle& header) {
  out = WriteModuleHeader(out, block.ModulePath(), header);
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

// A block with the accurate path's additions: each record under the #if groups of its entry's
// source, nested as there (neighbours share the groups they have in common), all closed at the
// block's end and where the entry changes; a location comment behind each prototype.
template <class Sink>
void WriteBlockWithExtras(const Block& block, const BlockContext& context, std::size_t nameColumn, Sink& sink) {
  const std::string_view lineEnd = context.lineEnd;
  sink.PutHeader(block, context.header);
  const StoredBranch* branches = nullptr;   // the table of the entry whose branch is open
  std::uint32_t open = 0;                   // the branch open, 0: none
  std::vector<std::uint32_t> path;
  auto putLine = [&sink, lineEnd](std::string_view line) {
    sink.Put(line);
    sink.Put(lineEnd);
  };
  auto switchTo = [&](const StoredBranch* table, std::uint32_t branch) {
    if (table != branches && open != 0) {
      SwitchBranch(branches, open, 0, path, putLine);
      open = 0;
    }
    if (table == nullptr) return;
    branches = table;
    SwitchBranch(branches, open, branch, path, putLine);
    open = branch;
  };
  ForEachRow(block, [&](const StoredRecord& row) {
    const StoredBranch* table = (*context.entries)[row.module - context.firstEntry].conditions;
    if (row.condition != open || table != branches) switchTo(row.condition != 0 ? table : branches, row.condition);
    // The comment as it stands, its lines ended as the output's.
    for (std::string_view comment = row.Comment(); !comment.empty();) {
      const std::size_t feed = comment.find('\n');
      putLine(comment.substr(0, feed));
      comment.remove_prefix(feed == std::string_view::npos ? comment.size() : feed + 1);
    }
    const std::size_t padding = nameColumn > row.namePosition ? nameColumn - row.namePosition : 0;
    sink.Put(std::string_view(row.text, row.namePosition));
    sink.Blanks(padding);
    sink.Put(std::string_view(row.text + row.namePosition, row.length - row.namePosition));
    if (context.locationNames != nullptr) {
      char digits[16];
      const auto [end, error] = std::to_chars(digits, digits + sizeof digits, row.line);
      (void)error;
      sink.Put(" /* ");
      sink.Put((*context.locationNames)[row.module - context.firstEntry]);
      sink.Put(":");
      sink.Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
      sink.Put(" */");
    }
    sink.Put(lineEnd);
  });
  if (open != 0) SwitchBranch(branches, open, 0, path, putLine);
}

char* FormatBlock(const Block& block, const BlockContext& context, char* out, std::size_t nameColumn) {
  if (!block.extras) return WriteBlock(block, out, nameColumn, context.lineEnd, context.header);
  WritingSink sink{out};
  WriteBlockWithExtras(block, context, nameColumn, sink);
  return sink.out;
}

// The file a location comment names: "*/" in it would end the comment.
std::string LocationName(std::string file) {
  for (std::size_t at = file.find("*/"); at != std::string::npos; at = file.find("*/", at + 3)) file.insert(at + 1, "\\");
  return file;
}

}  // namespace

// use(block) for every block, on up to threads threads. Blocks go out in runs of neighbours:
// most blocks are a few records, and a thread that goes on with its own run keeps to its own
// cache lines instead of sharing each with the threads that took the blocks beside it.
template <class Use>
void ForEachBlockInParallel(Blocks& blocks, unsigned threads, Use use) {
  constexpr std::size_t kBlocksATask = 32;
  TaskCounter tasks((blocks.size() + kBlocksATask - 1) / kBlocksATask);
  RunOnThreads(threads, [&](unsigned) {
    for (std::size_t task; tasks.Next(task);) {
      const std::size_t end = std::min(blocks.size(), (task + 1) * kBlocksATask);
      for (std::size_t b = task * kBlocksATask; b < end; ++b) use(blocks[b]);
    }
  });
}

// Neighbouring blocks formatted and compared together, so that a comparison reads this much of
// the file at least (many outputs have a block of a few lines per source).
constexpr std::size_t kComparedAtOnce = 256 * 1024;

// Runs of neighbouring blocks of at least kComparedAtOnce bytes: the first block of each, and
// blocks.size() behind the last.
std::vector<std::size_t> RunsOfBlocks(const Blocks& blocks, std::size_t nameColumn, std::size_t lineEndSize) {
  std::vector<std::size_t> runStarts;
  for (std::size_t b = 0, runBytes = kComparedAtOnce; b < blocks.size(); ++b) {
    if (runBytes >= kComparedAtOnce) {
      runStarts.push_back(b);
      runBytes = 0;
    }
    runBytes += BlockSize(blocks[b], nameColumn, lineEndSize);
  }
  runStarts.push_back(blocks.size());
  return runStarts;
}

// Each thread formats runs of neighbouring blocks into a buffer of its own and hands each to
// use(offset, bytes); the first false ends the work. False when one did.
template <class Use>
bool FormatRuns(const Blocks& blocks, std::size_t nameColumn, const BlockContext& context,
                unsigned threads, Use use) {
  const std::size_t lineEndSize = context.lineEnd.size();
  const std::vector<std::size_t> runStarts = RunsOfBlocks(blocks, nameColumn, lineEndSize);
  std::atomic<bool> failed{false};
  TaskCounter runs(runStarts.size() - 1);
  RunOnThreads(threads, [&](unsigned) {
    std::string buffer;
    for (std::size_t r; runs.Next(r);) {
      const std::size_t first = runStarts[r], last = runStarts[r + 1];
      const std::size_t end = last < blocks.size() ? blocks[last].offset
                                                   : blocks[last - 1].offset + BlockSize(blocks[last - 1], nameColumn, lineEndSize);
      const std::size_t size = end - blocks[first].offset;
      if (buffer.size() < size) buffer.resize(size);
      char* out = buffer.data();
      for (std::size_t b = first; b < last; ++b) out = FormatBlock(blocks[b], context, out, nameColumn);
      if (!use(blocks[first].offset, std::string_view(buffer.data(), size))) {
        failed = true;
        runs.Stop();
      }
    }
  });
  return !failed;
}

// Whether existing holds every block; the first difference ends the comparison.
bool ExistingHoldsBlocks(const ExistingOutput& existing, const Blocks& blocks, std::size_t nameColumn,
                         const BlockContext& context, unsigned threads) {
  return FormatRuns(blocks, nameColumn, context, threads,
                    [&existing](std::size_t offset, std::string_view bytes) { return existing.Holds(offset, bytes); });
}

// The forward declarations of the tags that the blocks' records name, in output order, each once:
// an empty line and one line each, or nothing when no record names a tag. The blocks are read on
// up to threads threads, then merged in their order.
std::string ForwardDeclarations(Blocks& blocks, unsigned threads, std::string_view lineEnd) {
  std::vector<std::vector<TagUse>> tagsOfBlock(blocks.size());
  ForEachBlockInParallel(blocks, threads, [&](Block& block) {
    std::vector<TagUse>& tags = tagsOfBlock[static_cast<std::size_t>(&block - blocks.data())];
    ForEachRow(block, [&tags](const StoredRecord& row) { CollectTags(row.Text(), tags); });
  });
  std::string out;
  std::unordered_set<std::string> declared;
  for (const std::vector<TagUse>& tags : tagsOfBlock) {
    for (const TagUse& use : tags) {
      std::string line = std::string(use.keyword) + " " + std::string(use.tag) + ";";
      if (!declared.insert(line).second) continue;
      if (out.empty()) out.append(lineEnd);
      out.append(line).append(lineEnd);
    }
  }
  return out;
}

// PrepareBlock, and whether the block has the accurate path's additions (#if lines, comments,
// locations) and how many bytes they add. Location names are made here for the block's
// entries, each of which lies in this block only.
void PrepareBlockWithExtras(Block& block, const std::vector<const EntryRecords*>& order, const RunOptions& options,
                            const BlockContext& context) {
  PrepareBlock(block, order, options, context.header);
  for (std::size_t e = block.firstEntry; e < block.firstEntry + block.entryCount; ++e) {
    if (order[e]->conditions != nullptr) block.extras = true;
  }
  if (!block.extras) {
    ForEachRow(block, [&block](const StoredRecord& row) { block.extras |= row.commentLength != 0; });
  }
  if (context.locationNames != nullptr) {
    block.extras = true;
    ForEachRow(block, [&context](const StoredRecord& row) {
      std::string& name = (*context.locationNames)[row.module - context.firstEntry];
      if (name.empty()) name = LocationName((*context.locationFiles)[row.module]);
    });
  }
  if (block.extras) {
    CountingSink counted;
    WriteBlockWithExtras(block, context, 0, counted);
    block.extraBytes = counted.size - (block.headerSize + block.textBytes + block.count * context.lineEnd.size());
  }
}

// The name column of aligned output: the largest name position of all.
std::size_t LargestNamePosition(const Blocks& blocks) {
  std::size_t column = 0;
  for (const Block& block : blocks) column = std::max<std::size_t>(column, block.largestNamePosition);
  return column;
}

// The include guard's lines in front of the text and behind it.
std::string GuardOpening(const std::string& name, std::string_view lineEnd) {
  std::string out;
  for (std::string_view line : {std::string_view("#ifndef "), std::string_view("#define ")}) {
    out.append(line).append(name).append(lineEnd);
  }
  out.append("#ifdef __cplusplus").append(lineEnd).append("extern \"C\" {").append(lineEnd);
  out.append("#endif").append(lineEnd);
  return out;
}
std::string GuardClosing(std::string_view lineEnd) {
  std::string out;
  out.append("#ifdef __cplusplus").append(lineEnd).append("}").append(lineEnd).append("#endif").append(lineEnd);
  out.append("#endif").append(lineEnd);
  return out;
}

FormattedTable FormatRunTable(const RunTable& table, const TableFormat& format) {
  const RunOptions& options = format.options;
  const TableExtras& extras = format.extras;
  const LineEnds lineEnds = format.lineEnds;
  const std::string_view lineEnd = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
  const std::vector<const EntryRecords*> order = EntriesInOutputOrder(table, options.sort);
  Blocks blocks = SplitIntoBlocks(order);
  const RowTable rows = LendRows(blocks, options.sort);
  const unsigned threads =
      static_cast<unsigned>(std::clamp<std::size_t>(format.jobs, 1, std::max<std::size_t>(blocks.size(), 1)));

  std::vector<std::string> locationNames;
  BlockContext context{&table.Entries(), table.FirstEntry(), nullptr, extras.locationFiles, lineEnd,
                       {options.fullPath, format.pathStyle, lineEnds}};
  if (extras.locationFiles != nullptr) {
    locationNames.resize(table.Entries().size());
    context.locationNames = &locationNames;
  }
  ForEachBlockInParallel(blocks, threads,
                         [&](Block& block) { PrepareBlockWithExtras(block, order, options, context); });

  const std::size_t nameColumn = options.align ? LargestNamePosition(blocks) : 0;
  std::string opening = extras.guard.empty() ? std::string() : GuardOpening(extras.guard, lineEnd);
  if (extras.forwardDeclarations) opening += ForwardDeclarations(blocks, threads, lineEnd);
  const std::string closing = std::string(lineEnd) + (extras.guard.empty() ? std::string() : GuardClosing(lineEnd));
  std::size_t size = opening.size();
  for (Block& block : blocks) {
    block.offset = size;
    size += BlockSize(block, nameColumn, lineEnd.size());
  }
  FormattedTable formatted;
  const ExistingOutput* existing = format.existing;
  if (existing != nullptr && existing->Size() == size + closing.size() && (opening.empty() || existing->Holds(0, opening)) &&
      existing->Holds(size, closing) && ExistingHoldsBlocks(*existing, blocks, nameColumn, context, threads)) {
    formatted.unchanged = true;
    return formatted;
  }
  if (format.deliver != nullptr && blocks.size() > 0) {
    formatted.delivered = (*format.deliver)(size + closing.size(), [&](OutputParts& parts) {
      if (!opening.empty() && !parts.WriteAt(0, opening)) return false;
      if (!parts.WriteAt(size, closing)) return false;
      return FormatRuns(blocks, nameColumn, context, threads,
                        [&parts](std::size_t offset, std::string_view bytes) { return parts.WriteAt(offset, bytes); });
    });
    if (formatted.delivered) return formatted;
  }
  formatted.text = OutputText(size + closing.size());
  char* const out = formatted.text.Data();
  std::memcpy(out, opening.data(), opening.size());
  ForEachBlockInParallel(blocks, threads,
                         [&](Block& block) { FormatBlock(block, context, out + block.offset, nameColumn); });
  std::memcpy(out + size, closing.data(), closing.size());
  return formatted;
}

void ForEachRecordInOutputOrder(const RunTable& table, SortMode sort,
                                const std::function<void(const StoredRecord&)>& visit) {
  const std::vector<const EntryRecords*> order = EntriesInOutputOrder(table, sort);
  Blocks blocks = SplitIntoBlocks(order);
  const RowTable rows = LendRows(blocks, sort);
  RunOptions options;
  options.sort = sort;
  for (Block& block : blocks) {
    PrepareBlock(block, order, options, HeaderStyle{});
    ForEachRow(block, visit);
  }
}

}  // namespace vandrel::engine
