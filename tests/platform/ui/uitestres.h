// Ids of the window system tests' resources.
#define IDM_NEW 10
#define IDM_EXIT 11
#define IDM_CLOSE 13
#define IDM_CASCADE 40
#define IDM_TILE 41
#define IDM_COPY 22
#define IDM_DELETE 102
#define IDC_NAME 101
// IDM_DELETE has the same number, so 102 alone does not tell the command from the control.
#define IDC_PORT 102
#define IDC_DEFAULT 103
#define IDC_HOST 201
#define IDC_SECNONE 202
#define IDC_SECTLS 203
#define IDC_SECSTARTTLS 204
#define IDC_PLAIN 205
#define IDC_NOTES 206
#define IDC_HOSTLABEL 207
