// The records of a whole run as it keeps them: compact records whose texts lie in arenas of the
// threads that found them (released in one step with the table), grouped by list entry; and
// the output text made from them in parallel, one module block per task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/condition_tree.h"
#include "engine/huge_pages.h"
#include "engine/output_writer.h"
#include "engine/prototype_record.h"
#include "engine/run_options.h"
#include "platform/dos/path.h"

namespace vandrel::engine {

// Memory handed out in large blocks and given back all at once: a run's records and texts are
// never freed one by one.
class RecordArena {
 public:
  // Large: each block is memory mapped anew, which stalls the page faults of the other threads.
  static constexpr std::size_t kBlockSize = 1 << 20;
  // The blocks after the first: a thread that needs more than one keeps many records, and these
  // are asked to be backed by huge pages (one page fault, and one page to free, instead of 512).
  static constexpr std::size_t kLaterBlockSize = 4 * kHugePage;

  RecordArena() = default;
  // An arena whose first block (size bytes) is lent by its owner, who frees it.
  RecordArena(char* firstBlock, std::size_t size) : next_(firstBlock), left_(size) {}

  // size bytes aligned for any record type.
  void* Allocate(std::size_t size);

  struct FreeBlock {
    void operator()(char* block) const;
  };

 private:
  std::vector<std::unique_ptr<char[], RecordArena::FreeBlock>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

enum class StaticFilter { Keep, Omit, Only };   // which definitions declared static are written

// Whether the declaration in front of the name holds the word "static".
bool IsDeclaredStatic(std::string_view prototype, std::size_t namePosition);

// One prototype as the run keeps it. A recognizer that notes more of a definition adds its
// fields here.
struct StoredRecord {
  const char* text;              // the prototype text, in an arena; not NUL-terminated
  std::uint32_t length;
  std::uint32_t namePosition;    // index in text of the first character of the name token
  std::uint32_t module;          // the list entry it came from
  std::uint32_t line;            // the accurate path's: where the definition starts (else 0)
  std::uint32_t condition;       // the accurate path's: its #if branch in its entry's table, 0: none
  // The accurate path's: the comment written above it, stored just in front of text (0: none);
  // and whether it declares a variable.
  std::uint32_t commentLength : 31 = 0;
  std::uint32_t variable : 1 = 0;

  std::string_view Text() const { return std::string_view(text, length); }
  std::string_view Comment() const { return std::string_view(text - commentLength, commentLength); }
};

// One #if branch of an entry as the run keeps it (see ConditionBranch).
struct StoredBranch {
  std::uint32_t parent;
  std::uint32_t group;
  std::uint32_t previous;
  std::uint32_t depth;
  std::string_view directive;   // in an arena
};

// What one list entry gave.
struct EntryRecords {
  std::string_view modulePath;        // the entry, lower-cased (in an arena)
  // A digest of modulePath (its length and last bytes, where the paths of one directory differ):
  // unequal digests tell unequal paths without a look at their bytes, which lie in the arenas
  // far apart.
  std::uint64_t pathDigest = 0;
  const StoredRecord* records = nullptr;
  std::uint32_t count = 0;
  // The accurate path's #if branches of the entry's records ([0]: file scope), in an arena.
  const StoredBranch* conditions = nullptr;
  bool read = false;                  // the entry was scanned (its records are valid)
};

// The slots of a run, one a list entry.
using EntryTable = std::vector<EntryRecords, HugePageAllocator<EntryRecords>>;

// The run's records: one slot a list entry, filled by whichever thread scanned it; each thread
// keeps records in its own arena, and the arenas live as long as the table.
class RunTable {
 public:
  explicit RunTable(std::size_t entries) : entries_(entries) {}

  // An arena for one thread's records, kept by the table.
  RecordArena& NewArena();
  // Arenas for count threads, their first blocks parts of one allocation: given back in one
  // step, where a block each would cost the process a memory unmapping each.
  std::vector<RecordArena*> NewArenas(std::size_t count);

  // Stores entry's records (from extraction) in arena, with its module path: the list entry
  // lower-cased as it is copied in, or the list entry itself where it has no capital letter
  // (the caller keeps it as long as the table); of the records declared static only those the filter
  // keeps; the declarations of variables after those of functions, each in source order.
  // conditions: the accurate path's #if branches that the records' condition indexes
  // ([0] file scope), or empty.
  void Store(std::size_t entry, const std::vector<PrototypeRecord>& records, std::string_view listEntry,
             RecordArena& arena, StaticFilter statics = StaticFilter::Keep,
             const std::vector<ConditionBranch>& conditions = {});

  const EntryTable& Entries() const { return entries_; }
  // The list index of Entries()[0]: the records' module indexes count from it.
  std::uint32_t FirstEntry() const { return firstEntry_; }

  // A table of this one's entry alone, its records left in this table's arenas (so this table
  // must outlive it): that entry formatted as a run's whole output.
  RunTable EntryAlone(std::size_t entry) const {
    RunTable alone(1);
    alone.entries_[0] = entries_[entry];
    alone.firstEntry_ = static_cast<std::uint32_t>(entry);
    return alone;
  }

 private:
  EntryTable entries_;
  std::uint32_t firstEntry_ = 0;
  std::vector<std::unique_ptr<RecordArena>> arenas_;
  std::vector<std::unique_ptr<char[], RecordArena::FreeBlock>> firstBlocks_;   // lent to arenas_
};

// A run's output text in memory of its own: allocated without being touched, so that the
// threads that format it are the first to write (and fault in) each part.
class OutputText {
 public:
  OutputText() = default;
  explicit OutputText(std::size_t size) : bytes_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {}
  char* Data() { return bytes_.get(); }
  std::size_t Size() const { return size_; }
  std::string_view View() const { return std::string_view(bytes_.get(), size_); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// An output file as it stands, to be compared with a run's text part by part as the parts are
// formatted (from any thread), so that an unchanged output is never held whole.
class ExistingOutput {
 public:
  virtual ~ExistingOutput() = default;
  virtual std::size_t Size() const = 0;
  // Whether the file holds bytes at offset; false also when it cannot be read.
  virtual bool Holds(std::size_t offset, std::string_view bytes) const = 0;
};

// Parts of an output written where they belong in its file, from any thread.
class OutputParts {
 public:
  virtual ~OutputParts() = default;
  // false when the write failed (the store keeps why).
  virtual bool WriteAt(std::size_t offset, std::string_view bytes) = 0;
};
// Stores a new output of size bytes that fill writes part by part (fill: false when a part
// failed); true when it is stored, false when storing failed, nullopt when it cannot be stored
// by parts (the text is then made whole instead).
using OutputDelivery =
    std::function<std::optional<bool>(std::size_t size, const std::function<bool(OutputParts&)>& fill)>;

// Visits every record in the order FormatRunTable writes them: module blocks in output order,
// each one's records sorted on their own.
void ForEachRecordInOutputOrder(const RunTable& table, SortMode sort,
                                const std::function<void(const StoredRecord&)>& visit);

// What the output holds beyond the classic text (the accurate path's choices).
struct TableExtras {
  std::string guard;                                   // include guard name; empty: none
  // "struct node;" for every struct and union tag the written declarations name, in the order
  // they first stand there, at the top (inside the guard).
  bool forwardDeclarations = false;
  const std::vector<std::string>* locationFiles = nullptr;   // " /* FILE:LINE */", FILE by list entry
};

// What FormatRunTable makes of a table, and how.
struct TableFormat {
  RunOptions options;
  dos::PathStyle pathStyle = dos::PathStyle::Posix;
  LineEnds lineEnds = LineEnds::Lf;
  unsigned jobs = 1;   // threads that format it
  TableExtras extras;
  // The output file as it stands: the text is first compared with it block by block, and when
  // it holds every block (and nothing more) nothing is made.
  const ExistingOutput* existing = nullptr;
  // Where a new output goes by parts as they are formatted, never made whole.
  const OutputDelivery* deliver = nullptr;
};

// What FormatRunTable made: the text, or why none was needed.
struct FormattedTable {
  OutputText text;                  // empty when unchanged or delivered
  bool unchanged = false;           // the existing output holds the text already
  std::optional<bool> delivered;    // deliver stored it (true) or failed to (false); unset: not delivered
};

// The output file's text from the table, as FormatPrototypeFile (and WrapInIncludeGuard) make
// it from the whole sorted and aligned table: module blocks in output order, each sorted on its
// own, aligned to the largest name column of all, then formatted into its place; on up to
// format.jobs threads.
FormattedTable FormatRunTable(const RunTable& table, const TableFormat& format);

}  // namespace vandrel::engine
