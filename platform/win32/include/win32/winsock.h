// Winsock of the Win32 stand-in, over POSIX sockets. Included on its own, as
// winsock2.h is. Socket handles are descriptors held in a SOCKET; creation,
// connection, shutdown and name resolution are the POSIX calls of the same
// names and shapes, so only the calls that differ are declared here.
#pragma once
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "win32/types.h"

typedef UINT_PTR SOCKET;
// A failed socket() (-1) reads as INVALID_SOCKET once stored in a SOCKET.
#define INVALID_SOCKET (SOCKET)(~0)
#define SOCKET_ERROR (-1)
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2
#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#endif

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// Counted like Winsock's; sockets work without them here.
int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();
int closesocket(SOCKET socket);
// Lengths are int, as in Winsock (a size_t length makes the call ambiguous with
// the POSIX one, which the compiler reports). Winsock's send never raises a signal
// when the peer has gone: neither does this.
int send(SOCKET socket, const char* buffer, int length, int flags);
// Flags as in Winsock (MSG_PEEK looks without removing); a signal never cuts a receive short.
int recv(SOCKET socket, char* buffer, int length, int flags);

namespace qor_platform {

// WSAStartup calls not yet balanced by WSACleanup.
int winsockStartups();

}  // namespace qor_platform
