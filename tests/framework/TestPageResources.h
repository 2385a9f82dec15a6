#pragma once
#define IDD_TEST_PAGE 100
#define IDC_TEST_LABEL 1000
#define IDS_TEST_TITLE 1
#define IDS_TEST_LONG 2
