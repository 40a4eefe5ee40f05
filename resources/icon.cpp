// The program's icon: a sheet of C source with a parameter list's "( )" and a body's "{ }",
// 32 by 32 pixels in the 16 colours of the standard VGA palette, drawn as rows of palette digits.
#include "platform/win/dialog_model.h"
#include "resources/resources.h"

namespace vandrel::resources {
namespace {

// One hexadecimal digit a pixel: the palette index. 0 black, 2 green, 6 teal (background),
// 7 light grey, 8 grey, 9 red, C blue, F white.
constexpr const char* kRows[32] = {
    "66666666666666666666666666666666",
    "66660000000000000000006666666666",
    "66660FFFFFFFFFFFFFFFF00666668666",
    "66660FFFFFFFFFFFFFFFF07066668666",
    "66660FF8888888888FFFF07706668666",
    "66660FFFFFFFFFFFFFFFF07770668666",
    "66660FFFFFFFFFFFFFFFF07777068666",
    "66660FFFFFFFFFFFFFFFF00000008666",
    "66660FFFFFCCFFFFFFFFCCFFFFF08666",
    "66660FFFFCCFFFFFFFFFFCCFFFF08666",
    "66660FFFFCCFFFFFFFFFFCCFFFF08666",
    "66660FFFCCFFFFFFFFFFFFCCFFF08666",
    "66660FFFCCFFFFFFFFFFFFCCFFF08666",
    "66660FFFCCFFFFFFFFFFFFCCFFF08666",
    "66660FFFCCFFFFFFFFFFFFCCFFF08666",
    "66660FFFFCCFFFFFFFFFFCCFFFF08666",
    "66660FFFFCCFFFFFFFFFFCCFFFF08666",
    "66660FFFFFCCFFFFFFFFCCFFFFF08666",
    "66660FFFFFFFFFFFFFFFFFFFFFF08666",
    "66660FFFFF99FFFFFFFF99FFFFF08666",
    "66660FFFF9FFFFFFFFFFFF9FFFF08666",
    "66660FFFF9FFFFFFFFFFFF9FFFF08666",
    "66660FF99FFFFFF22FFFFFF99FF08666",
    "66660FFF9FFFFFF22FFFFFF9FFF08666",
    "66660FFFF9FFFFFFFFFFFF9FFFF08666",
    "66660FFFF9FFFFFFFFFFFF9FFFF08666",
    "66660FFFFF99FFFFFFFF99FFFFF08666",
    "66660FFFFFFFFFFFFFFFFFFFFFF08666",
    "66660FF88888888888888FFFFFF08666",
    "66660FFFFFFFFFFFFFFFFFFFFFF08666",
    "66660000000000000000000000008666",
    "66666888888888888888888888888666",
};

constexpr std::uint8_t PaletteIndex(char digit) {
  return static_cast<std::uint8_t>(digit <= '9' ? digit - '0' : digit - 'A' + 10);
}

constexpr IconImage MakeIcon() {
  IconImage icon{"VANDRELICON",
                 {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                  0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
                 {}};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) icon.pixels[y][x] = PaletteIndex(kRows[y][x]);
  }
  return icon;
}

}  // namespace

constinit const IconImage kVandrelIcon = MakeIcon();

}  // namespace vandrel::resources
