// What a user does: clicks on buttons (auto radio groups, auto check boxes, disabled
// controls), typing, list and combo box picks, and the keys and close box.
#include "platform/win/user_input.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/scripted_backend.h"
#include "tests/platform/win/test_dialog.h"

namespace {

using namespace test_dialog;
using Commands_ = std::vector<std::string>;

// Builds the same text as Commands(), so expectations can name ids and codes: id 20 with code 0
// gives "20:0".
std::string Command(int id, WORD code) { return std::to_string(id) + ":" + std::to_string(code); }

// Fixture for acting as the user on a newly opened dialog. Tests set controls up with the
// program's own calls, act through user_input, then check the model and the recorded
// notifications. The back-end log is not cleared, as no test here reads it.
class UserInput : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    dialog = OpenDialogForTest(&kResources, "TestDlg", RecordingProcedure);
    ASSERT_NE(dialog, nullptr);
    received.clear();
  }
  // Drops handlers that refer to locals of the finished test before the dialog is destroyed.
  void TearDown() override { Reset(); }
  UINT Mark(int id) { return IsDlgButtonChecked(dialog.get(), id); }

  ScriptedBackend backend;
  ScopedWinBackend scope{backend};
  std::unique_ptr<Dialog> dialog;
};

TEST_F(UserInput, click_on_auto_radio_button_clears_the_rest_of_its_group) {
  // One mark that the click must clear and two that it must leave alone, set by the program and so
  // without notifications.
  CheckDlgButton(dialog.get(), kRadioA, BST_CHECKED);
  CheckDlgButton(dialog.get(), kRadioD, BST_CHECKED);
  CheckDlgButton(dialog.get(), kCheck, BST_CHECKED);
  user_input::Click(*dialog, kRadioC);
  EXPECT_EQ(Mark(kRadioA), BST_UNCHECKED);
  EXPECT_EQ(Mark(kRadioB), BST_UNCHECKED);
  EXPECT_EQ(Mark(kRadioC), BST_CHECKED);
  EXPECT_EQ(Mark(kCheck), BST_CHECKED);   // in the group, but no radio button
  EXPECT_EQ(Mark(kRadioD), BST_CHECKED);  // another group
  // The button that lost its mark reports nothing; the clicked one is the single sender.
  EXPECT_EQ(Commands(), Commands_{Command(kRadioC, BN_CLICKED)});

  user_input::Click(*dialog, kRadioC);  // clicking the marked one keeps it marked
  EXPECT_EQ(Mark(kRadioC), BST_CHECKED);
}

TEST_F(UserInput, click_on_auto_check_box_toggles_its_mark) {
  user_input::Click(*dialog, kCheck);
  EXPECT_EQ(Mark(kCheck), BST_CHECKED);
  user_input::Click(*dialog, kCheck);
  EXPECT_EQ(Mark(kCheck), BST_UNCHECKED);
  EXPECT_EQ(Commands(), (Commands_{Command(kCheck, BN_CLICKED), Command(kCheck, BN_CLICKED)}));
}

TEST_F(UserInput, the_mark_is_set_before_the_notification_arrives) {
  // 99 is no button state, so if no notification arrived the comparison below would fail instead
  // of passing by chance.
  UINT markSeen = 99;
  onMessage = [&](HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_COMMAND) markSeen = IsDlgButtonChecked(window, kCheck);
    return FALSE;
  };
  user_input::Click(*dialog, kCheck);
  EXPECT_EQ(markSeen, BST_CHECKED);
}

TEST_F(UserInput, disabled_controls_ignore_the_user) {
  for (int id : {kPush, kCheck, kRadioB, kList, kCombo, kEdit}) EnableWindow(GetDlgItem(dialog.get(), id), FALSE);
  // The program can still fill disabled controls. Both need an item 0, since toggling or picking
  // an item that does not exist throws, and the test is about being ignored.
  SendDlgItemMessage(dialog.get(), kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a.c"));
  SendDlgItemMessage(dialog.get(), kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("set"));
  user_input::Click(*dialog, kPush);
  user_input::Click(*dialog, kCheck);
  user_input::Click(*dialog, kRadioB);
  user_input::ToggleListItem(*dialog, kList, 0);
  user_input::PickComboItem(*dialog, kCombo, 0);
  user_input::TypeText(*dialog, kEdit, "typed");
  EXPECT_EQ(Mark(kCheck), BST_UNCHECKED);
  EXPECT_EQ(Mark(kRadioB), BST_UNCHECKED);
  EXPECT_EQ(SendDlgItemMessage(dialog.get(), kList, LB_GETSELCOUNT, 0, 0), 0);
  EXPECT_EQ(dialog->Find(kCombo)->text, "");
  EXPECT_EQ(dialog->Find(kEdit)->text, "");
  // Ignored actions leave no notification, and neither did the calls that disabled and filled the
  // controls.
  EXPECT_TRUE(received.empty());
}

TEST_F(UserInput, a_disabled_dialog_ignores_the_user) {
  // The push button itself stays enabled; disabling the dialog is enough to stop the click.
  EnableWindow(dialog.get(), FALSE);
  user_input::Click(*dialog, kPush);
  EXPECT_TRUE(received.empty());
}

TEST_F(UserInput, typing_changes_the_text_and_notifies) {
  user_input::TypeText(*dialog, kEdit, "proto.h");
  // Typing into the combo box notifies with its own code, CBN_EDITCHANGE, whereas a text set by
  // the program notifies nothing there.
  user_input::TypeText(*dialog, kCombo, "Set");
  EXPECT_EQ(dialog->Find(kEdit)->text, "proto.h");
  EXPECT_EQ(dialog->Find(kCombo)->text, "Set");
  EXPECT_EQ(Commands(), (Commands_{Command(kEdit, EN_CHANGE), Command(kCombo, CBN_EDITCHANGE)}));
}

TEST_F(UserInput, list_clicks_toggle_items_and_notify) {
  for (const char* item : {"a.c", "b.c"}) {
    SendDlgItemMessage(dialog.get(), kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  // Item 1 goes on, item 0 goes on, item 1 goes off again, which leaves {true, false}. Each step
  // sends one LBN_SELCHANGE.
  user_input::ToggleListItem(*dialog, kList, 1);
  user_input::ToggleListItem(*dialog, kList, 0);
  user_input::ToggleListItem(*dialog, kList, 1);
  EXPECT_EQ(dialog->Find(kList)->selected, (std::vector<bool>{true, false}));
  // A double click toggles the item once, not twice, and sends LBN_SELCHANGE before LBN_DBLCLK.
  // With the three clicks above that makes four selection changes.
  user_input::DoubleClickListItem(*dialog, kList, 1);
  EXPECT_EQ(dialog->Find(kList)->selected, (std::vector<bool>{true, true}));
  EXPECT_EQ(Commands(), (Commands_{Command(kList, LBN_SELCHANGE), Command(kList, LBN_SELCHANGE),
                                   Command(kList, LBN_SELCHANGE), Command(kList, LBN_SELCHANGE),
                                   Command(kList, LBN_DBLCLK)}));
}

TEST_F(UserInput, picking_a_combo_item_sets_selection_and_text) {
  // The combo box sorts, so "beta" ends up at index 1 although it was added first.
  for (const char* item : {"beta", "alpha"}) {
    SendDlgItemMessage(dialog.get(), kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  }
  std::string textSeen;
  onMessage = [&](HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(lParam) == CBN_SELENDOK) {
      // The selection must already be set when CBN_SELENDOK arrives. If CB_GETCURSEL gave CB_ERR,
      // the cast would make a huge index and at() would throw.
      LRESULT index = SendDlgItemMessage(window, kCombo, CB_GETCURSEL, 0, 0);
      textSeen = dialog->Find(kCombo)->items.at(static_cast<std::size_t>(index));
    }
    return FALSE;
  };
  user_input::PickComboItem(*dialog, kCombo, 1);
  EXPECT_EQ(textSeen, "beta");
  EXPECT_EQ(dialog->Find(kCombo)->text, "beta");
  EXPECT_EQ(Commands(), (Commands_{Command(kCombo, CBN_SELCHANGE), Command(kCombo, CBN_SELENDOK)}));
}

TEST_F(UserInput, keys_and_close_box) {
  // Enter clicks the default button. Escape sends IDCANCEL although the template has no control
  // with that id.
  user_input::PressEnter(*dialog);
  user_input::PressEscape(*dialog);
  EXPECT_EQ(Commands(), (Commands_{Command(kDefault, BN_CLICKED), Command(IDCANCEL, BN_CLICKED)}));

  received.clear();
  user_input::CloseWindow(*dialog);  // not handled by the procedure: Cancel follows
  // The first message is the system command, the second the Cancel command that follows because
  // the procedure answered FALSE.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(received[0].wParam, SC_CLOSE);
  EXPECT_EQ(Commands(), Commands_{Command(IDCANCEL, BN_CLICKED)});

  received.clear();
  // Answering TRUE marks the system command as handled, so no Cancel follows and one message
  // remains.
  onMessage = [](HWND, UINT message, WPARAM, LPARAM) { return message == WM_SYSCOMMAND ? TRUE : FALSE; };
  user_input::CloseWindow(*dialog);
  EXPECT_EQ(received.size(), 1u);

  received.clear();
  // With its default button disabled, Enter does nothing at all; it does not move on to another
  // button.
  EnableWindow(GetDlgItem(dialog.get(), kDefault), FALSE);
  user_input::PressEnter(*dialog);
  EXPECT_TRUE(received.empty());
}

TEST_F(UserInput, actions_on_the_wrong_control_are_refused) {
  // A wrong target is a mistake in the test and throws, unlike a disabled control, which is
  // silently ignored. The cases are an unknown id, a control of the wrong kind, and an item index
  // in an empty list.
  EXPECT_THROW(user_input::Click(*dialog, 999), std::invalid_argument);
  EXPECT_THROW(user_input::Click(*dialog, kEdit), std::invalid_argument);
  EXPECT_THROW(user_input::TypeText(*dialog, kList, "x"), std::invalid_argument);
  EXPECT_THROW(user_input::ToggleListItem(*dialog, kList, 0), std::invalid_argument);  // empty list
  EXPECT_THROW(user_input::PickComboItem(*dialog, kCombo, 0), std::invalid_argument);
}

}  // namespace
