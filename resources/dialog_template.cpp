// The main dialog's template: caption, font, place and the 21 controls in creation order
// (which is also the tab order of the controls that have a tab stop). Dialog units throughout.
#include "platform/win/dialog_model.h"
#include "resources/control_ids.h"
#include "resources/resources.h"

namespace vandrel::resources {
namespace {

constexpr ControlClass kButton = ControlClass::Button;
constexpr ControlClass kCombo = ControlClass::ComboBox;
constexpr ControlClass kEdit = ControlClass::Edit;
constexpr ControlClass kList = ControlClass::ListBox;
constexpr ControlClass kStatic = ControlClass::Static;
constexpr int kNoId = -1;  // a static that nothing addresses

// Every style below includes WS_CHILD and WS_VISIBLE (0x50000000).
constexpr DialogItemTemplate kItems[] = {
    {kCombo, IDC_FILESET, nullptr, 8, 11, 100, 67, 0x50210302},
    {kButton, IDC_SAVE, "&Save", 8, 58, 34, 14, 0x50010000},
    {kButton, IDC_CLEAR, "&Clear", 74, 58, 34, 14, 0x50010000},
    {kButton, IDC_ALIGN, "Ali&gn generated prototypes", 8, 82, 100, 12, 0x50010003},
    {kStatic, kNoId, nullptr, 119, 10, 134, 62, 0x50000004},           // frame of the sort options
    {kStatic, kNoId, "Sort options", 126, 6, 48, 8, 0x50020001},       // title across its top edge
    {kButton, IDC_UNSORTED, "&Unsorted (source code order)", 133, 20, 106, 12, 0x50000009},
    {kButton, IDC_SORT_BY_NAME, "Sort by function &name", 133, 36, 106, 12, 0x50000009},
    {kButton, IDC_SORT_BY_TYPE, "Sort by function return &type", 133, 52, 106, 12, 0x50000009},
    {kButton, IDC_FULL_PATH, "&Fullpath modules in comments", 133, 82, 119, 12, 0x50010003},
    {kStatic, kNoId, nullptr, 0, 101, 265, 1, 0x50000004},             // rule across the dialog
    {kStatic, kNoId, "Source Files", 77, 107, 174, 8, 0x50020001},
    {kButton, IDC_ADD_FILE, "&Add file", 13, 119, 55, 14, 0x50010001}, // the default button
    {kButton, IDC_REMOVE_FILE, "&Remove file", 13, 141, 55, 14, 0x50010000},
    {kButton, IDC_REMOVE_ALL, "Remove a&ll", 13, 163, 55, 14, 0x50010000},
    {kList, IDC_SOURCE_LIST, nullptr, 77, 120, 174, 58, 0x50A00009},
    {kStatic, kNoId, "Output filename", 13, 187, 55, 8, 0x50020002},
    {kEdit, IDC_OUTPUT_NAME, nullptr, 77, 186, 174, 12, 0x50810080},
    {kStatic, kNoId, nullptr, 0, 206, 265, 1, 0x50000004},             // second rule
    {kButton, IDC_PROTOTYPE, "&Prototype!", 53, 216, 43, 14, 0x50010000},
    {kButton, IDC_EXIT, "&Exit", 168, 216, 43, 14, 0x50010000},
};

}  // namespace

// WS_POPUP, WS_VISIBLE, WS_CAPTION, WS_SYSMENU, DS_MODALFRAME, DS_SETFONT; the place is replaced
// by the centring when the dialog opens.
const DialogTemplate kVandrelDialog = {
    "VANDRELDLG", "Vandrel", 8, "MS Sans Serif", 32, 21, 265, 238, 0x90C800C0,
    kItems, static_cast<int>(sizeof kItems / sizeof kItems[0]),
};

}  // namespace vandrel::resources
