// The identifiers of the program's resources and commands, grouped by kind;
// read by the C++ code and by interact.rc alike.
#pragma once

// Menus and menu bars: each screen's MENU and MENUBAR resources share one number.
#define IDR_SELECTIONS_MENU 107
#define IDR_INDEX_MENU 109
#define IDR_LOOKUP_MENU 110
#define IDR_MONO_MENU 115
#define IDR_ANALYSIS_MENU 117

// Pop-ups of the index menu, by position.
#define INDEX_MENU_POPUP_INDEX 0
#define INDEX_MENU_POPUP_TITLES 1

// Commands.
#define ID_RETURN 108              // "Return to Previous Screen" of every screen above the index
#define ID_CLEAR_SELECTED 112
#define ID_SHOW_SELECTED 113
#define ID_ANALYZE_SELECTED 116
#define ID_QUIT 40001              // Ctrl+Q
#define ID_LOOKUP 40016            // caption button of the interacting categories screen
#define ID_INDEX_MENU 40020        // the index screen's "Index" button
#define ID_SELECTIONS 40022        // caption button of the selections screen
#define ID_MONO 40030              // caption button of the monograph screen
#define ID_ANALYSIS 40033          // caption button of the analysis results screen
#define ID_ABOUT 40038
#define ID_TITLES 40039            // the titles drop-down of the index screen
#define ID_TITLE_FIRST 2300        // the installed titles, in the order of the titles drop-down
#define ID_TITLE_LAST 2399

// Strings.
#define IDS_RETURN 108
#define IDS_CLEAR_SELECTED 112
#define IDS_SHOW_SELECTED 113
#define IDS_ANALYZE_SELECTED 116
#define IDS_LOOKUP 40018
#define IDS_INDEX 40021
#define IDS_SELECTIONS 40024
#define IDS_MONO 40032
#define IDS_ANALYSIS 40035
#define IDS_LINK 40039

// Dialogs and their controls.
#define IDD_ABOUT 122
#define IDD_TERMS 123
#define IDC_STATIC (-1)
#define IDC_ACCEPT 1003
#define IDC_DECLINE 1004
#define IDC_DONT_ASK_AGAIN 1005
#define IDC_TERMS_TEXT 1006
#define IDC_ABOUT_DATES 1013

// Child windows of the screens.
#define IDC_SEARCH_BOX 1002        // the index screen's search box
#define IDC_INDEX_SCREEN 1014      // the index screen, child of the main window

// Bitmaps. The find pictures are named resources: IDB_FIND (96 dots per inch
// and less) and IDB_FIND2 (more), 16 colours each.
#define IDB_BUTTONS 130            // the menu bars' button strip
#define BUTTON_IMAGE_COUNT 9
#define BUTTON_IMAGE_SIZE 16       // each image is square
#define BUTTON_BACKGROUND_RGB 0xC0C0C0  // RGB(192, 192, 192): the strip's background, shown as the button face

// Images of the button strip.
#define IMAGE_RETURN 0             // a red square with a white cross
#define IMAGE_SEARCH 1             // a magnifying glass
#define IMAGE_MONOGRAPH 2          // a page of text
#define IMAGE_INFO 3               // a blue "i"
#define IMAGE_UNCHECKED 4          // an empty check box
#define IMAGE_CHECKED 5            // a ticked check box
#define IMAGE_LIST 6               // a list of three items
#define IMAGE_LINK 7               // two links of a chain
#define IMAGE_ANALYZE 8            // two overlapping capsules

// Icon.
#define IDI_INTERACT 101

// Accelerators.
#define IDR_ACCELERATORS 104

// The terms of use: UTF-16LE text, paragraphs separated by CR LF, no terminating zero.
#define IDR_TERMS 125

// The menu bar resource, numbered as its screen's menu: its format, the names
// of its values (MENUBAR_VERSION, MENUBAR_NO_IMAGE, MENUBAR_NO_DROPDOWN,
// MENUBAR_ENABLED, MENUBAR_AUTOSIZE) and of its type (RT_MENUBAR_NAME) belong
// to the handheld layer, which reads it.
#include "platform/MenuBarResource.h"

#ifndef RC_INVOKED
// Names of the named resources and of the program's own resource types.
#define RT_TERMS_TEXT_NAME L"TEXT"
#define RT_CEUX_NAME L"CEUX"
#define HI_RES_AWARE_NAME L"HI_RES_AWARE"  // CEUX: the 16-bit value 1, high-resolution aware
#define IDB_FIND_NAME L"IDB_FIND"
#define IDB_FIND2_NAME L"IDB_FIND2"
#endif
