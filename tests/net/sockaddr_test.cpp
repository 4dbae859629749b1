// CSockAddr, MsgProxy and the host and service look-ups.
#include "net_fixture.h"

#include <cstddef>
#include <cstring>

namespace {

// Copies at most 16 values into a zeroed array, so unlisted trailing bytes are 0, and loads them
// with AssignBytes, which lets a test set sin_zero and the raw byte order directly.
CSockAddr FromBytes(std::initializer_list<int> bytes)
{
    BYTE raw[16] = {};
    int i = 0;
    for (int b : bytes)
        raw[i++] = static_cast<BYTE>(b);
    CSockAddr addr;
    addr.AssignBytes(raw);
    return addr;
}

// Compares all 16 bytes, sin_zero included, so construction and Zero must clear the whole record,
// not only the named fields.
bool AllZero(const CSockAddr& addr)
{
    static const BYTE zero[16] = {};
    return std::memcmp(&addr, zero, 16) == 0;
}

// Pins the binary layout: CSockAddr is exactly a sockaddr_in, and MsgProxy is one 2064-byte buffer
// with the address at offset 0 and the data from offset 16 to the end.
TEST(SockAddr, LayoutIsSockaddrInAndRecordIsOneBuffer)
{
    EXPECT_EQ(sizeof(CSockAddr), 16u);
    EXPECT_EQ(offsetof(sockaddr_in, sin_family), 0u);
    EXPECT_EQ(offsetof(sockaddr_in, sin_port), 2u);
    EXPECT_EQ(offsetof(sockaddr_in, sin_addr), 4u);
    EXPECT_EQ(offsetof(sockaddr_in, sin_zero), 8u);
    EXPECT_EQ(sizeof(MsgProxy), 2064u);
    EXPECT_EQ(offsetof(MsgProxy, addr), 0u);
    EXPECT_EQ(offsetof(MsgProxy, data), 16u);
    EXPECT_EQ(CSockAddr::ByteSize(), 16);

    CSockAddr addr;
    EXPECT_TRUE(AllZero(addr));
    EXPECT_TRUE(addr.IsEmpty());
    MsgProxy msgProxy;
    EXPECT_TRUE(AllZero(msgProxy.addr));
    EXPECT_EQ(static_cast<const void*>(addr.AsSockAddr()), static_cast<const void*>(&addr));
}

// All 16 bytes are set, sin_zero included, so the copy constructor, Assign and operator= must each
// copy the whole record.
TEST(SockAddr, CopiesTakeAllSixteenBytes)
{
    CSockAddr source = FromBytes({2, 0, 0x07, 0xD0, 10, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8});
    CSockAddr copied(source);
    CSockAddr assigned;
    assigned.Assign(source);
    CSockAddr operatorAssigned;
    operatorAssigned = source;
    for (const CSockAddr* addr : {&copied, &assigned, &operatorAssigned})
        EXPECT_EQ(std::memcmp(addr, &source, 16), 0);

    assigned.Zero();
    EXPECT_TRUE(AllZero(assigned));
}

// The loop also checks the swapped pair, so After one way must equal Before the other. The
// sin_zero case expects equality, so only the first 8 bytes count; the unsigned case expects 0x80
// to sort after 0x01, which a signed byte comparison would reverse.
TEST(SockAddr, ComparesFamilyPortAndAddressByteForByte)
{
    struct Case {
        const char* what;
        CSockAddr a;
        CSockAddr b;
        bool same;
        bool after;
        bool before;
    };
    const Case cases[] = {
        {"equal", FromBytes({2, 0, 0, 80, 127, 0, 0, 1}), FromBytes({2, 0, 0, 80, 127, 0, 0, 1}), true, false, false},
        {"only sin_zero differs", FromBytes({2, 0, 0, 80, 127, 0, 0, 1, 9}), FromBytes({2, 0, 0, 80, 127, 0, 0, 1, 0}),
         true, false, false},
        {"only family differs", FromBytes({2, 0, 0, 80, 127, 0, 0, 1}), FromBytes({0, 0, 0, 80, 127, 0, 0, 1}), false,
         true, false},
        {"bytes compare unsigned", FromBytes({2, 0, 0x80, 0, 1, 1, 1, 1}), FromBytes({2, 0, 0x01, 0xFF, 1, 1, 1, 1}),
         false, true, false},
        {"first difference decides", FromBytes({2, 0, 0, 1, 10, 0, 0, 9}), FromBytes({2, 0, 0, 2, 10, 0, 0, 1}), false,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.SameAs(c.b) != FALSE, c.same);
        EXPECT_EQ(c.a == c.b, c.same);
        EXPECT_EQ(c.a.After(c.b), c.after);
        EXPECT_EQ(c.a.Before(c.b), c.before);
        EXPECT_EQ(c.b.After(c.a), c.before);
        EXPECT_EQ(c.b.Before(c.a), c.after);
    }
}

TEST(SockAddr, EmptyMeansNoAddressAndNoPort)
{
    // Only the port and address bytes decide emptiness: a nonzero byte in either of them makes the
    // address non-empty.
    EXPECT_TRUE(FromBytes({2, 0, 0, 0, 0, 0, 0, 0, 1}).IsEmpty()) << "family and sin_zero do not count";
    EXPECT_FALSE(FromBytes({0, 0, 0, 1}).IsEmpty());
    EXPECT_FALSE(FromBytes({0, 0, 0, 0, 0, 0, 0, 1}).IsEmpty());
}

// Derives from NetTest so Windows Sockets is started and the local host address is pinned for the
// look-ups.
class Lookup : public nettest::NetTest {};

TEST_F(Lookup, PortFromService)
{
    // A registered name gives the port that the system's services database has for it.
    const std::uint16_t telnet = nettest::ServicePort("telnet");
    // Leading digits are taken and the rest ignored ("80abc" gives 80), a number above 65535 keeps
    // its low 16 bits (70000 − 65536 = 4464), and empty or unknown text gives 0.
    const struct {
        const char* service;
        USHORT port;
    } cases[] = {
        {"2000", 2000}, {"80abc", 80}, {"70000", 4464}, {"", 0}, {"telnet", telnet}, {"no-such-service-varnel", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSocketComm::PortFromService(c.service), c.port) << '"' << c.service << '"';
}

// A broadcast address and an unresolved name both give 0xFFFFFFFF, so the result cannot tell them
// apart; the results are compared in host byte order, and NULL gives the pinned address.
TEST_F(Lookup, AddressFromHost)
{
    EXPECT_EQ(CSocketComm::AddressFromHost("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(CSocketComm::AddressFromHost("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(CSocketComm::AddressFromHost("no-such-host.invalid"), 0xFFFFFFFFu);
    EXPECT_EQ(CSocketComm::AddressFromHost(NULL), m_address);
}

// Unlike AddressFromHost, GetAddress gives network order, hence htonl on the expected value. An
// unresolved host still succeeds, while an unknown service fails and leaves the address empty.
TEST_F(Lookup, SetFromText)
{
    CSockAddr addr;
    ASSERT_TRUE(addr.SetFromText(NULL, "0", AF_INET));
    EXPECT_EQ(addr.sin_family, AF_INET);
    EXPECT_EQ(addr.GetAddress(), htonl(m_address)) << "this machine's first address, not the wildcard";
    EXPECT_EQ(addr.GetPort(), 0);

    ASSERT_TRUE(addr.SetFromText("127.0.0.1", "2000", AF_INET));
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&addr);
    EXPECT_EQ(std::vector<BYTE>(bytes + 2, bytes + 8), (std::vector<BYTE>{0x07, 0xD0, 127, 0, 0, 1}));
    EXPECT_EQ(ntohl(addr.GetAddress()), 0x7F000001u);

    EXPECT_TRUE(addr.SetFromText("no-such-host.invalid", "0", AF_INET)) << "an unresolved host is not empty";
    EXPECT_EQ(addr.GetAddress(), 0xFFFFFFFFu);
    EXPECT_FALSE(addr.SetFromText("0.0.0.0", "no-such-service-varnel", AF_INET));
    EXPECT_TRUE(addr.IsEmpty());
}

// A buffer exactly as long as the text succeeds and one byte shorter fails, so the size excludes
// the terminating NUL, for which the 257-byte buffers leave room.
TEST_F(Lookup, LocalNameAndAddressTextHonourTheBufferSize)
{
    char szName[257] = {};
    ASSERT_TRUE(CSocketComm::GetLocalHostName(szName, 256));
    const UINT nNameLen = static_cast<UINT>(std::strlen(szName));
    ASSERT_GT(nNameLen, 0u);
    char szAddress[257] = {};
    ASSERT_TRUE(CSocketComm::GetLocalAddressText(szAddress, 256));
    EXPECT_EQ(std::string(szAddress), nettest::DottedText(m_address));
    const UINT nAddressLen = static_cast<UINT>(std::strlen(szAddress));

    using Fetch = BOOL (*)(LPTSTR, UINT);
    const struct {
        const char* what;
        Fetch fetch;
        UINT length;
    } texts[] = {{"host name", CSocketComm::GetLocalHostName, nNameLen},
                 {"address text", CSocketComm::GetLocalAddressText, nAddressLen}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        char szBuffer[257];
        EXPECT_TRUE(t.fetch(szBuffer, t.length));
        EXPECT_EQ(std::strlen(szBuffer), t.length);
        EXPECT_FALSE(t.fetch(szBuffer, t.length - 1));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_FALSE(t.fetch(NULL, 256));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_FALSE(t.fetch(szBuffer, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

} // namespace
