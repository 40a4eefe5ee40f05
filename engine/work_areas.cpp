// The lent file buffers and the directive table, with the table's first characters kept
// for the quick test that most lines fail.
#include "engine/work_areas.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/character_classes.h"

namespace vandrel::engine {
namespace {

std::atomic<char*> firstBuffer{nullptr};
std::atomic<char*> secondBuffer{nullptr};

char directiveTable[kDirectiveSlots][kDirectiveWidth];
std::once_flag directiveTableFilled;

// In the order they are tried; each matches every text that begins with it ("#if" covers
// #ifdef and #ifndef, "#def" any word beginning so).
constexpr const char* kDirectives[kDirectiveSlots - 1] = {
    "#include", "#define", "#def", "#undef", "#pragma", "#if", "#else", "#endif",
};

}  // namespace

std::array<bool, 256> work_areas_detail::directiveFirst{};

void LendFileBuffers(char* first, char* second) {
  firstBuffer = first;
  secondBuffer = second;
}

char* FirstFileBuffer() { return firstBuffer; }
char* SecondFileBuffer() { return secondBuffer; }

void FillDirectiveTable() {
  std::call_once(directiveTableFilled, [] {
    std::memset(directiveTable, 0, sizeof directiveTable);
    for (int slot = 0; slot < kDirectiveSlots - 1; ++slot) {
      std::strcpy(directiveTable[slot], kDirectives[slot]);
      work_areas_detail::directiveFirst[static_cast<unsigned char>(FoldCase(kDirectives[slot][0]))] = true;
    }
  });
}

const char (&DirectiveTable())[kDirectiveSlots][kDirectiveWidth] { return directiveTable; }


}  // namespace vandrel::engine
