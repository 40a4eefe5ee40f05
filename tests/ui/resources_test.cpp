// The resource table: the template and the icon found by name ignoring case, and the template's
// tab order as its styles give it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/dialog_model.h"
#include "resources/resources.h"

namespace vandrel::resources {
namespace {

TEST(Resources, the_dialog_and_the_icon_are_found_by_name_ignoring_case) {
  EXPECT_EQ(FindDialogTemplate(&kVandrelResources, "VandrelDlg"), &kVandrelDialog);
  EXPECT_EQ(FindDialogTemplate(&kVandrelResources, "vandreldlg"), &kVandrelDialog);
  EXPECT_EQ(FindDialogTemplate(&kVandrelResources, "VandrelDialog"), nullptr);
  EXPECT_EQ(FindIcon(&kVandrelResources, "VandrelIcon"), &kVandrelIcon);
}

TEST(Resources, the_tab_order_is_the_template_order_of_the_tab_stops) {
  std::vector<int> tabStops;
  for (int i = 0; i < kVandrelDialog.itemCount; ++i) {
    const DialogItemTemplate& item = kVandrelDialog.items[i];
    EXPECT_EQ(item.style & 0x50000000u, 0x50000000u) << "WS_CHILD and WS_VISIBLE, item " << i;
    if (item.style & WS_TABSTOP) tabStops.push_back(item.id);
  }
  EXPECT_EQ(kVandrelDialog.itemCount, 21);
  EXPECT_EQ(tabStops, (std::vector<int>{105, 104, 103, 114, 115, 101, 102, 106, 109, 113, 108}));
}

}  // namespace
}  // namespace vandrel::resources
