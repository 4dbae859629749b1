// CSockAddr and the look-ups that turn host and service texts into address values.
#include "net/socketcomm.h"

#include "win32/error.h"

#include <cstdio>
#include <cstring>

namespace {

// Family, port and address: the part of a sockaddr_in that names the endpoint.
const size_t kHeadBytes = 8;

// What both look-ups of this machine do first: refuse a missing buffer or a size of 0 (ERROR_INVALID_PARAMETER),
// fetch this machine's name into szHost (MAX_PATH characters, cleared first) and resolve it. FALSE when the
// buffer is refused or the name cannot be fetched; pHost is NULL when the name does not resolve.
BOOL LookUpThisMachine(LPCTSTR pszBuffer, UINT nSize, char* szHost, hostent*& pHost)
{
    if (pszBuffer == NULL || nSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    memset(szHost, 0, MAX_PATH);
    if (gethostname(szHost, MAX_PATH) == SOCKET_ERROR)
        return FALSE;
    pHost = gethostbyname(szHost);
    return TRUE;
}

// Copies pszText into a buffer that takes nSize characters besides the terminating NUL.
BOOL CopyText(LPTSTR pszBuffer, UINT nSize, LPCTSTR pszText)
{
    if (strlen(pszText) > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    strcpy(pszBuffer, pszText);
    return TRUE;
}

} // namespace

CSockAddr::CSockAddr() { Zero(); }

CSockAddr::CSockAddr(const CSockAddr& addr) : sockaddr_in() { CopyFrom(addr); }

CSockAddr::~CSockAddr() {}

CSockAddr& CSockAddr::Assign(const CSockAddr& addr)
{
    CopyFrom(addr);
    return *this;
}

void CSockAddr::CopyFrom(const CSockAddr& addr)
{
    if (&addr != this)
        memcpy(static_cast<sockaddr_in*>(this), static_cast<const sockaddr_in*>(&addr), sizeof(sockaddr_in));
}

void CSockAddr::AssignBytes(const BYTE* pBytes) { memcpy(static_cast<sockaddr_in*>(this), pBytes, sizeof(sockaddr_in)); }

int CSockAddr::CompareHead(const CSockAddr& addr) const
{
    return memcmp(static_cast<const sockaddr_in*>(this), static_cast<const sockaddr_in*>(&addr), kHeadBytes);
}

BOOL CSockAddr::SameAs(const CSockAddr& addr) const { return CompareHead(addr) == 0; }

bool CSockAddr::After(const CSockAddr& addr) const { return CompareHead(addr) > 0; }

bool CSockAddr::Before(const CSockAddr& addr) const { return CompareHead(addr) < 0; }

void CSockAddr::Zero() { memset(static_cast<sockaddr_in*>(this), 0, sizeof(sockaddr_in)); }

bool CSockAddr::IsEmpty() const { return sin_addr.s_addr == 0 && sin_port == 0; }

BOOL CSockAddr::SetFromText(LPCTSTR pszHost, LPCTSTR pszService, int nFamily)
{
    Zero();
    sin_addr.s_addr = htonl(CSocketComm::AddressFromHost(pszHost));
    sin_port = htons(CSocketComm::PortFromService(pszService));
    sin_family = static_cast<USHORT>(nFamily);
    return !IsEmpty();
}

USHORT CSocketComm::PortFromService(LPCTSTR pszService)
{
    if (pszService[0] >= '0' && pszService[0] <= '9') {
        UINT nPort = 0;
        for (LPCTSTR p = pszService; *p >= '0' && *p <= '9'; ++p)
            nPort = nPort * 10 + static_cast<UINT>(*p - '0');
        return static_cast<USHORT>(nPort);
    }
    servent* pService = getservbyname(pszService, NULL);
    return pService != NULL ? ntohs(static_cast<USHORT>(pService->s_port)) : 0;
}

ULONG CSocketComm::AddressFromHost(LPCTSTR pszHost)
{
    char szName[MAX_PATH];
    if (pszHost == NULL) {
        memset(szName, 0, sizeof szName);
        GetLocalHostName(szName, sizeof szName - 1);
        pszHost = szName;
    }
    ULONG ulAddress = inet_addr(pszHost);
    if (ulAddress == INADDR_NONE && strcmp(pszHost, "255.255.255.255") != 0) {
        hostent* pHost = gethostbyname(pszHost);
        if (pHost != NULL && pHost->h_addr_list[0] != NULL)
            memcpy(&ulAddress, pHost->h_addr_list[0], sizeof ulAddress);
    }
    return ntohl(ulAddress);
}

BOOL CSocketComm::GetLocalHostName(LPTSTR pszName, UINT nSize)
{
    char szHost[MAX_PATH];
    hostent* pHost = NULL;
    if (!LookUpThisMachine(pszName, nSize, szHost, pHost))
        return FALSE;
    return CopyText(pszName, nSize, pHost != NULL ? pHost->h_name : szHost);
}

BOOL CSocketComm::GetLocalAddressText(LPTSTR pszAddress, UINT nSize)
{
    char szHost[MAX_PATH];
    hostent* pHost = NULL;
    if (!LookUpThisMachine(pszAddress, nSize, szHost, pHost))
        return FALSE;
    if (pHost == NULL || pHost->h_addr_list[0] == NULL || pHost->h_length < 4)
        return FALSE;
    const BYTE* pb = reinterpret_cast<const BYTE*>(pHost->h_addr_list[0]);
    char szAddress[32];
    snprintf(szAddress, sizeof szAddress, "%u.%u.%u.%u", pb[0], pb[1], pb[2], pb[3]);
    return CopyText(pszAddress, nSize, szAddress);
}
