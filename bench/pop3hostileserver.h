// The hostile POP3 servers of pop3_hostile_bench: each form written by a
// process of its own over the kernel's sockets.
#pragma once
#include <sys/types.h>

int HostileForms();
const char* HostileFormName(int iForm);
// Forks the server of form iForm, listening on a loopback port.
pid_t StartHostileServer(int iForm, unsigned short* pushPort);
