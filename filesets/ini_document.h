// The settings file in memory: the bytes as read, in one buffer, and a small index of its
// section and key lines, with the section and key operations over them. Every line that an
// operation does not touch is serialized byte for byte as it was read; only the lines that the
// operations write own a text of their own.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "filesets/ini_line.h"

namespace vandrel::filesets {

class IniDocument {
 public:
  IniDocument() = default;
  // Reads LF and CR LF line ends; a CR at the end of a line belongs to the line end, also on a
  // last line without an LF. A UTF-8 byte order mark in front of the first line is skipped when
  // reading and kept when writing. Parse copies the bytes; ParseBuffer takes them over.
  // Memory: the bytes, and 8 bytes for each section and key line (others cost nothing); a line
  // added or replaced costs its text and a link. A section looked up often gets an index of
  // its keys, so that reading or writing a fileset of n files costs in proportion to n.
  static IniDocument Parse(std::string_view bytes);
  static IniDocument ParseBuffer(std::string&& bytes);
  std::string Serialize() const;

  // Sections and keys match ignoring ASCII case. Where a hand-made file repeats a section, only
  // the first one of the name is read and written (a key found only in a later one is missing);
  // where a section repeats a key, the first one is read and replaced.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // Replaces the key's value in place, or adds the key after the section's last key, or adds
  // the section at the end of the file. A section deleted earlier comes back at its old place.
  // The caller has checked the names and the value (IsWritableKey, HoldsLineBreak).
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Both give whether anything was removed.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every header of that name and the key lines under them, so that no later copy comes
  // to light when the first is written again (in the first one's place). Comments, blank lines
  // and other text under them stay (they are no keys of it).
  bool DeleteSection(std::string_view section);

 private:
  enum class LineEnd : std::uint8_t { None, Lf, CrLf, Cr };

  // One entry of the index. A read line is a section or key line of bytes_, found at place;
  // the lines between two read lines (blank lines, comments, other text) are written with the
  // bytes between them. A written line's text is written_[place]; when it took the place of a
  // read line, the read line's bytes are left out. The last read entry, kind Other, marks the
  // end of bytes_: what follows it comes after the last line read. Entries never move once
  // made (their number names them in the indexes). The entries read follow each other in
  // file order; an entry whose next one is another (a line was added after it, or it was added
  // itself) is linked, its next entry kept in links_.
  struct Line {
    std::uint64_t place : 58;
    std::uint64_t kind : 3;     // IniLineKind
    std::uint64_t written : 1;  // place indexes written_
    std::uint64_t removed : 1;  // not written; a deleted section's header stays as its place
    std::uint64_t linked : 1;   // its next entry is in links_
  };
  static constexpr std::size_t kNoLine = ~std::size_t{0};
  struct WrittenLine {
    std::string text;  // without its line end
    LineEnd end = LineEnd::CrLf;
    std::optional<std::size_t> replaces;  // the place of the read line it stands for
  };
  // The live key lines of one section by the hash of their folded name: an open-addressing
  // table (linear probing), one slot of 16 bytes a key and as many free, looked up in a step or
  // two where a node-based map would follow pointers.
  class KeyIndex {
   public:
    void Add(std::uint64_t hash, std::size_t line);
    void Remove(std::uint64_t hash, std::size_t line);
    // Calls visit(line) for each line added under hash and not removed.
    template <class Visit>
    void ForEach(std::uint64_t hash, Visit visit) const {
      if (slots_.empty()) return;
      for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[i];
        if (slot.line == kFree) return;
        if (slot.line != kRemoved && slot.hash == hash) visit(slot.line);
      }
    }

   private:
    static constexpr std::size_t kFree = ~std::size_t{0};
    static constexpr std::size_t kRemoved = kFree - 1;
    struct Slot {
      std::uint64_t hash = 0;
      std::size_t line = kFree;
    };
    void Grow();
    std::vector<Slot> slots_;
    std::size_t used_ = 0;   // slots that are not free (removed ones included)
  };

  Line MakeWritten(std::string text, LineEnd end, std::optional<std::size_t> replaces);
  void Rewrite(std::size_t index, std::string text);
  IniLineKind KindOf(std::size_t index) const { return static_cast<IniLineKind>(lines_[index].kind); }
  bool IsHeader(std::size_t index) const { return KindOf(index) == IniLineKind::Section; }
  bool IsLiveKey(std::size_t index) const {
    return KindOf(index) == IniLineKind::Key && !lines_[index].removed;
  }
  std::string_view TextOf(std::size_t index) const;
  std::string_view NameOf(std::size_t index) const { return ParseIniLine(TextOf(index)).name; }
  std::optional<std::size_t> ReadPlaceOf(std::size_t index) const;
  std::size_t EndOfReadLine(std::size_t place) const;
  LineEnd ReadLineEnd(std::size_t place) const;
  bool LastVisibleLineIsBlank() const;
  template <class Sink>
  void WriteTo(Sink& sink) const;

  std::size_t Next(std::size_t index) const;
  void Link(std::size_t index, std::size_t next);
  std::optional<std::size_t> FindKeyLine(std::string_view section, std::string_view key) const;
  enum class HeaderState { Live, Removed };
  std::optional<std::size_t> FindHeader(std::string_view section, HeaderState state) const;
  const KeyIndex* KeysOf(std::size_t header) const;
  std::size_t LastKeyOf(std::size_t header);
  std::size_t InsertAfter(std::size_t before, Line line);
  std::size_t Append(Line line);
  void AddKey(std::size_t header, std::size_t line);
  void RemoveKey(std::size_t header, std::size_t line);
  void AppendSection(std::string_view section, std::string_view key, std::string_view value);

  std::string bytes_;  // the file as read, without its byte order mark
  // A deque: lines added never copy the whole index at once (a vector's growth would hold it
  // twice), and entries stay where they are.
  std::deque<Line> lines_;
  std::size_t readLines_ = 0;       // the entries of the parse, in file order
  std::size_t last_ = kNoLine;      // the last entry in file order
  std::unordered_map<std::size_t, std::size_t> links_;   // the next entry of a linked one
  std::vector<WrittenLine> written_;
  // Headers by the hash of their folded name, live and deleted. A hash is a hint: the names
  // are compared.
  std::unordered_multimap<std::uint64_t, std::size_t> headers_;
  // The keys of a section looked up more than a few times, by its header; and how often each
  // section was walked for a key meanwhile.
  mutable std::unordered_map<std::size_t, KeyIndex> keys_;
  mutable std::unordered_map<std::size_t, unsigned> walks_;
  // Where the next key of a section goes: its last live key line, or its header. Missing: to be
  // found again by walking the section (after a key was deleted).
  std::unordered_map<std::size_t, std::size_t> lastKeys_;
  bool byteOrderMark_ = false;
  LineEnd newLine_ = LineEnd::CrLf;  // the file's own line end; CR LF for a new file
};

}  // namespace vandrel::filesets
