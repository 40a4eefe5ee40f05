// Ids of the main dialog's controls, shared by the dialog procedure and the operations that
// read and set its controls (generation run, filesets, adding files).
#pragma once

namespace vandrel {

constexpr int IDC_ADD_FILE = 101;        // "&Add file"
constexpr int IDC_REMOVE_FILE = 102;     // "&Remove file"
constexpr int IDC_CLEAR = 103;           // "&Clear"
constexpr int IDC_SAVE = 104;            // "&Save"
constexpr int IDC_FILESET = 105;         // fileset combo box
constexpr int IDC_REMOVE_ALL = 106;      // "Remove a&ll"
constexpr int IDC_SOURCE_LIST = 107;     // source list box
constexpr int IDC_EXIT = 108;            // "&Exit"
constexpr int IDC_OUTPUT_NAME = 109;     // output file name field
constexpr int IDC_UNSORTED = 110;        // "&Unsorted (source code order)"
constexpr int IDC_SORT_BY_NAME = 111;    // "Sort by function &name"
constexpr int IDC_SORT_BY_TYPE = 112;    // "Sort by function return &type"
constexpr int IDC_PROTOTYPE = 113;       // "&Prototype!"
constexpr int IDC_ALIGN = 114;           // "Ali&gn generated prototypes"
constexpr int IDC_FULL_PATH = 115;       // "&Fullpath modules in comments"

}  // namespace vandrel
