/* Numbers string resources as a literal, in hexadecimal and from a base. */
#define IDS_BASE 100
#define IDS_HELLO (IDS_BASE + 0)
#define IDS_QUOTED 101
#define IDS_JOINED 0x70
