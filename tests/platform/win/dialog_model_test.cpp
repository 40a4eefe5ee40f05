// The list box, combo box, edit field and button messages on the dialog model: what the
// program relies on, and that messages it sends notify nothing but the edit field's change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/scripted_backend.h"
#include "tests/platform/win/test_dialog.h"

namespace {

using namespace test_dialog;

// Fixture that gives each test a newly opened test dialog over a scripted back end. The message
// record and the back-end log are emptied after opening, so a test can compare them with exactly
// what its own calls cause.
class DialogModel : public ::testing::Test {
 protected:
  // Reset comes first so that no handler from an earlier test sees the messages of opening. The
  // name in capitals finds the template "TestDlg", as lookup ignores case. A failed ASSERT_NE here
  // makes gtest skip the test body, which is why tests use dialog without a null check.
  void SetUp() override {
    Reset();
    dialog = OpenDialogForTest(&kResources, "TESTDLG", RecordingProcedure);
    ASSERT_NE(dialog, nullptr);
    received.clear();
    backend.log.clear();
  }
  // A handler in onMessage may refer to locals of the test body, which are gone by now. Dropping
  // it here keeps the destruction of dialog, which follows, from calling it.
  void TearDown() override { Reset(); }

  // The text travels as a pointer in lParam, and the raw result comes back unchanged. Index -1 has
  // to be cast to WPARAM by the caller.
  LRESULT Send(int id, UINT message, WPARAM wParam = 0, const char* text = nullptr) {
    return SendDlgItemMessage(dialog.get(), id, message, wParam, reinterpret_cast<LPARAM>(text));
  }
  std::vector<std::string> Items(int id) { return dialog->Find(id)->items; }
  // The message carries no buffer size, so items read this way must fit 256 bytes with their
  // terminator. The string is cut by the returned length and not by the terminator, so a wrong
  // length shows up as a wrong text. Negative results become "<error>".
  std::string ItemText(int id, UINT message, int index) {
    char buffer[256] = "unchanged";
    LRESULT length = SendDlgItemMessage(dialog.get(), id, message, index, reinterpret_cast<LPARAM>(buffer));
    return length < 0 ? "<error>" : std::string(buffer, static_cast<std::size_t>(length));
  }
  // The buffer starts uninitialised, so this relies on GetDlgItemText writing a terminator even
  // when the control does not exist.
  std::string Text(int id) {
    char buffer[256];
    GetDlgItemText(dialog.get(), id, buffer, sizeof buffer);
    return buffer;
  }

  // The order of these three members matters: they are destroyed in reverse, so the dialog goes
  // while the scope and the back end it refers to still exist.
  ScriptedBackend backend;
  ScopedWinBackend scope{backend};
  std::unique_ptr<Dialog> dialog;
};

TEST_F(DialogModel, sorted_combo_inserts_ignoring_case_with_ties_in_byte_order) {
  const char* added[] = {"beta", "alpha", "Gamma", "ALPHA", "Alpha", "alpha"};
  // The index each insertion returns. "Gamma" goes to 2, behind "alpha" and "beta"; "ALPHA" goes
  // to 0, as capitals have lower bytes than small letters; "Alpha" lands between them at 1. The
  // second "alpha" goes to 3, behind its equal at 2.
  const LRESULT places[] = {0, 0, 2, 0, 1, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Send(kCombo, CB_ADDSTRING, 0, added[i]), places[i]) << added[i];
  EXPECT_EQ(Items(kCombo), (std::vector<std::string>{"ALPHA", "Alpha", "alpha", "alpha", "beta", "Gamma"}));
  EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 6);
}

TEST_F(DialogModel, sorted_insert_keeps_the_selection_on_its_item) {
  Send(kCombo, CB_ADDSTRING, 0, "m");
  Send(kCombo, CB_SETCURSEL, 0);
  // "a" sorts before "m" and pushes it from index 0 to 1. The selection is stored as an index, as
  // CB_GETCURSEL shows, so it has to move along, or it would now mean "a".
  Send(kCombo, CB_ADDSTRING, 0, "a");
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), 1);
  EXPECT_EQ(Text(kCombo), "m");
}

TEST_F(DialogModel, list_box_appends_in_the_order_added) {
  // "Alpha.c" would come first in a sorted list. The template gives this list box no sort style,
  // so the order of the calls stays.
  for (const char* item : {"zeta.c", "Alpha.c", "beta.c"}) Send(kList, LB_ADDSTRING, 0, item);
  EXPECT_EQ(Items(kList), (std::vector<std::string>{"zeta.c", "Alpha.c", "beta.c"}));
}

TEST_F(DialogModel, find_exact_ignores_ascii_case_and_starts_after_the_given_item) {
  // Items 1 and 2 differ in case alone, so the result tells where a search began. The last item
  // begins with a byte above 127, to test both folding and byte order.
  for (const char* item : {"main.c", "UTIL.C", "util.c", "\xC4.c"}) {
    Send(kList, LB_ADDSTRING, 0, item);
    Send(kCombo, CB_ADDSTRING, 0, item);
  }
  // start names the item before the first one examined. From 2 the search looks at item 3, then
  // wraps to 0 and finds "UTIL.C" at 1; from 3, the last item, it goes straight to 0.
  struct Case {
    WPARAM start;
    const char* text;
    LRESULT expected;
  } cases[] = {
      {static_cast<WPARAM>(-1), "Util.c", 1},  // whole list from the first item
      {0, "Util.c", 1},
      {1, "util.c", 2},                        // after item 1
      {2, "UTIL.c", 1},                        // wraps round
      {3, "MAIN.C", 0},
      {static_cast<WPARAM>(-1), "util", LB_ERR},  // equal, not a prefix
      {static_cast<WPARAM>(-1), "\xE4.c", LB_ERR},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(kList, LB_FINDSTRINGEXACT, c.start, c.text), c.expected) << c.text << " from " << c.start;
  }
  // The sorted combo box holds "main.c", "UTIL.C", "util.c", "\xC4.c" (bytes unsigned).
  EXPECT_EQ(Items(kCombo), (std::vector<std::string>{"main.c", "UTIL.C", "util.c", "\xC4.c"}));
  // The same two rules hold for the combo box: from -1 the first match is 1, and after item 1 it
  // is 2.
  EXPECT_EQ(Send(kCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "Util.C"), 1);
  EXPECT_EQ(Send(kCombo, CB_FINDSTRINGEXACT, 1, "Util.C"), 2);
  EXPECT_EQ(Send(kCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "none"), CB_ERR);
  // With no items left there is nothing to wrap round to, so the search must end with an error.
  Send(kList, LB_RESETCONTENT);
  EXPECT_EQ(Send(kList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "main.c"), LB_ERR);
}

TEST_F(DialogModel, combo_selection_sets_and_clears_the_edit_text) {
  // Sorting puts "debug" at 0 and "Release" at 1, the reverse of the order added. The indexes
  // below depend on this.
  Send(kCombo, CB_ADDSTRING, 0, "Release");
  Send(kCombo, CB_ADDSTRING, 0, "debug");
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(Send(kCombo, CB_SETCURSEL, 1), 1);
  EXPECT_EQ(Text(kCombo), "Release");
  EXPECT_EQ(Send(kCombo, WM_GETTEXTLENGTH), 7);
  EXPECT_EQ(ItemText(kCombo, CB_GETLBTEXT, 0), "debug");
  EXPECT_EQ(Send(kCombo, CB_GETLBTEXTLEN, 1), 7);

  // Clearing the selection returns CB_ERR although it succeeds, so a caller can't take this result
  // as a failure.
  EXPECT_EQ(Send(kCombo, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(Text(kCombo), "");
  EXPECT_EQ(Send(kCombo, WM_GETTEXTLENGTH), 0);
  EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 2);  // the list stays

  // The text is already empty here, so one is set first; otherwise the check after CB_RESETCONTENT
  // would prove nothing about the edit text.
  SetDlgItemText(dialog.get(), kCombo, "typed");
  Send(kCombo, CB_RESETCONTENT);
  EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 0);
  EXPECT_EQ(Text(kCombo), "");
}

TEST_F(DialogModel, list_box_items_and_selection) {
  for (const char* item : {"a.c", "bb.c", "ccc.c"}) Send(kList, LB_ADDSTRING, 0, item);
  // The marks are written straight into the model, one for each item in the same order. This
  // stands in for user clicks and sends no notification.
  dialog->Find(kList)->selected = {true, false, true};
  EXPECT_EQ(Send(kList, LB_GETCOUNT), 3);
  EXPECT_EQ(Send(kList, LB_GETSELCOUNT), 2);
  // A selected item is tested as greater than zero, not as a fixed value, since LB_ERR is negative
  // and 0 means not selected.
  EXPECT_GT(Send(kList, LB_GETSEL, 2), 0);
  EXPECT_EQ(Send(kList, LB_GETSEL, 1), 0);
  EXPECT_EQ(ItemText(kList, LB_GETTEXT, 1), "bb.c");
  EXPECT_EQ(Send(kList, LB_GETTEXTLEN, 2), 5);

  // The result is the number of items left, 2 of 3. "ccc.c" moves from index 2 to 1 and must still
  // be selected there.
  EXPECT_EQ(Send(kList, LB_DELETESTRING, 0), 2);
  EXPECT_EQ(Items(kList), (std::vector<std::string>{"bb.c", "ccc.c"}));
  EXPECT_EQ(Send(kList, LB_GETSELCOUNT), 1);  // selections move with their items
  EXPECT_GT(Send(kList, LB_GETSEL, 1), 0);

  Send(kList, LB_RESETCONTENT);
  EXPECT_EQ(Send(kList, LB_GETCOUNT), 0);
  EXPECT_EQ(Send(kList, LB_GETSELCOUNT), 0);
}

TEST_F(DialogModel, bad_indexes_and_ids_give_errors) {
  Send(kList, LB_ADDSTRING, 0, "a.c");
  // With one item in the list, 1 is the first index past the end, and -1 becomes the largest
  // WPARAM. The combo box is empty, so both are out of range there too.
  for (WPARAM index : {WPARAM{1}, static_cast<WPARAM>(-1)}) {
    EXPECT_EQ(Send(kList, LB_GETSEL, index), LB_ERR);
    EXPECT_EQ(Send(kList, LB_GETTEXTLEN, index), LB_ERR);
    EXPECT_EQ(ItemText(kList, LB_GETTEXT, static_cast<int>(index)), "<error>");
    EXPECT_EQ(Send(kList, LB_DELETESTRING, index), LB_ERR);
    EXPECT_EQ(Send(kCombo, CB_GETLBTEXTLEN, index), CB_ERR);
  }
  // An unknown id fails in the way of each call: LB_ERR for a message, null for a handle, FALSE
  // for setting a text and an empty string for reading one.
  EXPECT_EQ(Send(999, LB_GETCOUNT), LB_ERR);
  EXPECT_EQ(GetDlgItem(dialog.get(), 999), nullptr);
  EXPECT_EQ(SetDlgItemText(dialog.get(), 999, "x"), FALSE);
  EXPECT_EQ(Text(999), "");
}

TEST_F(DialogModel, get_item_text_cuts_to_the_capacity) {
  SetDlgItemText(dialog.get(), kEdit, "abcdef");
  char buffer[8] = "xxxxxxx";
  // The capacity includes the terminator and the result does not: 4 gives three characters, 7 just
  // holds all six, and 1 leaves room for the terminator alone.
  EXPECT_EQ(GetDlgItemText(dialog.get(), kEdit, buffer, 4), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(GetDlgItemText(dialog.get(), kEdit, buffer, 7), 6);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(GetDlgItemText(dialog.get(), kEdit, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
}

// The dialog's rules run inside SetDlgItemText: the notification sees the new text and arrives
// before the call returns.
TEST_F(DialogModel, set_text_of_edit_field_notifies_before_returning) {
  // Tells a notification sent during the call from one delivered later: each recorded text is
  // prefixed according to this flag.
  bool insideCall = false;
  std::vector<std::string> seen;
  onMessage = [&](HWND window, UINT message, WPARAM id, LPARAM lParam) {
    // WM_COMMAND carries the control id in wParam and the notification code in the high word of
    // lParam.
    if (message == WM_COMMAND && id == kEdit && HIWORD(lParam) == EN_CHANGE) {
      char buffer[64];
      GetDlgItemText(window, kEdit, buffer, sizeof buffer);
      seen.push_back(std::string(insideCall ? "inside:" : "after:") + buffer);
    }
    return TRUE;
  };
  insideCall = true;
  EXPECT_EQ(SetDlgItemText(dialog.get(), kEdit, "out.h"), TRUE);
  insideCall = false;
  EXPECT_EQ(seen, (std::vector<std::string>{"inside:out.h"}));
  EXPECT_EQ(Send(kEdit, WM_GETTEXTLENGTH), 5);

  insideCall = true;
  SetDlgItemText(dialog.get(), kEdit, "out.h");  // an unchanged text notifies too
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(DialogModel, messages_the_program_sends_notify_nothing_else) {
  // Each line changes a control in a way that could plausibly notify. Setting the combo box text
  // is the one to watch: the same call on the edit field does send EN_CHANGE.
  Send(kList, LB_ADDSTRING, 0, "a.c");
  Send(kList, LB_DELETESTRING, 0);
  Send(kList, LB_RESETCONTENT);
  Send(kCombo, CB_ADDSTRING, 0, "set");
  Send(kCombo, CB_SETCURSEL, 0);
  Send(kCombo, CB_SETCURSEL, static_cast<WPARAM>(-1));
  Send(kCombo, CB_RESETCONTENT);
  SetDlgItemText(dialog.get(), kCombo, "typed");
  SetDlgItemText(dialog.get(), kPush, "&Other");
  CheckDlgButton(dialog.get(), kRadioB, BST_CHECKED);
  CheckDlgButton(dialog.get(), kCheck, BST_CHECKED);
  EnableWindow(GetDlgItem(dialog.get(), kPush), FALSE);
  EXPECT_TRUE(received.empty());
}

TEST_F(DialogModel, every_change_by_the_program_is_shown) {
  Send(kList, LB_ADDSTRING, 0, "a.c");
  // Nothing is selected yet, but clearing the selection is still reported to the back end.
  Send(kCombo, CB_SETCURSEL, static_cast<WPARAM>(-1));
  CheckDlgButton(dialog.get(), kCheck, BST_CHECKED);
  EnableWindow(GetDlgItem(dialog.get(), kPush), FALSE);
  SetDlgItemText(dialog.get(), kEdit, "x");
  Send(kList, LB_GETCOUNT);  // reading changes nothing
  // One line for each of the five changes, in call order: list box, combo box, check box, push
  // button, edit field. LB_GETCOUNT adds none.
  EXPECT_EQ(backend.LogOf("ControlChanged"),
            (std::vector<std::string>{"ControlChanged 7", "ControlChanged 5", "ControlChanged 14", "ControlChanged 20",
                                      "ControlChanged 9"}));
}

TEST_F(DialogModel, buttons_marks_and_enabled_state) {
  EXPECT_EQ(IsDlgButtonChecked(dialog.get(), kCheck), BST_UNCHECKED);
  CheckDlgButton(dialog.get(), kCheck, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog.get(), kCheck), BST_CHECKED);
  HWND push = GetDlgItem(dialog.get(), kPush);
  EXPECT_TRUE(IsWindowEnabled(push));
  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // worked. The second call therefore accepts any nonzero value.
  EXPECT_EQ(EnableWindow(push, FALSE), FALSE);  // it was enabled
  EXPECT_FALSE(IsWindowEnabled(push));
  EXPECT_NE(EnableWindow(push, TRUE), FALSE);   // it was disabled
  EXPECT_TRUE(IsWindowEnabled(push));
}

TEST_F(DialogModel, template_builds_every_control) {
  // Ten controls with ids of their own and two statics that share -1. Adding an item to the test
  // template changes this count.
  EXPECT_EQ(dialog->controls.size(), 12u);
  EXPECT_EQ(dialog->Find(kPush)->text, "&Push");
  EXPECT_EQ(dialog->Find(kEdit)->text, "");
  EXPECT_EQ(dialog->Find(-1), nullptr);  // statics without an id are not addressable
  // Lookup ignores case but compares whole names, so the shortened "TestDl" finds nothing.
  EXPECT_EQ(FindDialogTemplate(&kResources, "testdlg"), dialog->dialogTemplate);
  EXPECT_EQ(FindDialogTemplate(&kResources, "TestDl"), nullptr);
}

using DialogModelDeathTest = DialogModel;

// EXPECT_DEATH runs its statement in a child process, so the dialog here survives both. The
// numbers are LB_ADDSTRING and CB_ADDSTRING: a list box message sent to the edit field and a combo
// box message sent to the list box.
TEST_F(DialogModelDeathTest, a_message_not_emulated_stops_the_program) {
  EXPECT_DEATH(Send(kEdit, LB_ADDSTRING, 0, "x"), "message 0x0401 is not emulated for control 9");
  EXPECT_DEATH(Send(kList, CB_ADDSTRING, 0, "x"), "message 0x0143 is not emulated for control 7");
}

}  // namespace
