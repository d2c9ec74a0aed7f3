// Resource ids of the class layer's tests.
#pragma once

#define IDD_TEST_CENTRED   200
#define IDD_TEST_PLACED    201
#define IDD_TEST_SMALL     202
#define IDC_TEST_FIRST     10
#define IDC_TEST_SECOND    11
#define IDC_TEST_THIRD     12
#define IDS_TEST_GREETING  300
#define IDS_TEST_MISSING   301
