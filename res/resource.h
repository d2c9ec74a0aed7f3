// Resource ids of the front end, grouped by kind. Read by the resource script
// and by the program.
#pragma once

// Dialog templates
#define IDD_ABOUTBOX                100
#define IDD_MAIN                    102

// Strings
#define IDS_ABOUTBOX                101

// Icons
#define IDR_MAINFRAME               128

// System-menu commands (the low four bits are the system's)
#define IDM_ABOUTBOX                0x0010

// Controls of the main dialog: the run buttons
#define IDC_ABORT_ANALYSIS          3
#define IDC_START_ANALYSIS          4
#define IDC_VIEW_RESULTS            5
#define IDC_LOAD_TRACE              6

// Radio buttons
#define IDC_REPLACEMENT_LRU         1002
#define IDC_REPLACEMENT_OPT         1003
#define IDC_DIRECT_MAPPED           1004
#define IDC_SET_ASSOCIATIVE         1005
#define IDC_FULLY_ASSOCIATIVE       1006
#define IDC_CONTENTS_INSTRUCTION    1007
#define IDC_CONTENTS_DATA           1008
#define IDC_CONTENTS_UNIFIED        1009

// Edits
#define IDC_MAX_TRACE_LENGTH        1010
#define IDC_LOG2_MIN_SETS           1011
#define IDC_LOG2_MAX_SETS           1013
#define IDC_LOG2_MAX_ASSOC          1015
#define IDC_LOG2_LINE_SIZE          1016
#define IDC_CACHE_SIZE_INTERVAL     1017
#define IDC_MAX_CACHE_SIZE          1018
#define IDC_LOG2_MIN_LINE_SIZE      1019
#define IDC_LOG2_MAX_LINE_SIZE      1020
#define IDC_LOG2_CACHE_SIZE         1021

// The count under "Addresses Loaded"
#define IDC_ADDRESSES_LOADED        1014

// Labels of the edits that the associativity switches
#define IDC_LABEL_LOG2_LINE_SIZE    1022
#define IDC_LABEL_LOG2_MIN_LINE_SIZE 1023
#define IDC_LABEL_LOG2_MAX_LINE_SIZE 1024
#define IDC_LABEL_LOG2_CACHE_SIZE   1025
#define IDC_LABEL_CACHE_SIZE_INTERVAL 1026
#define IDC_LABEL_MAX_CACHE_SIZE    1027
#define IDC_LABEL_LOG2_MIN_SETS     1028
#define IDC_LABEL_LOG2_MAX_SETS     1029
#define IDC_LABEL_LOG2_MAX_ASSOC    1030

// Controls never addressed by id
#ifndef IDC_STATIC
#define IDC_STATIC                  (-1)
#endif
