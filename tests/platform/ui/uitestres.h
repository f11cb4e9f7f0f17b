// Ids of the window system tests' resources.
#define IDM_NEW 10
#define IDM_EXIT 11
#define IDM_CLOSE 13
#define IDM_CASCADE 40
#define IDM_TILE 41
#define IDM_COPY 22
#define IDM_DELETE 102
#define IDC_NAME 101
#define IDC_PORT 102
#define IDC_DEFAULT 103
