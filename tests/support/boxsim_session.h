// One session of the simulated box: the script it runs on its thread (internal to boxsim).
#pragma once

#include "support/boxsim.h"
#include "support/boxsim_line.h"

#include <map>
#include <random>
#include <utility>

namespace support {

// Little helpers for the numbers on the line.
std::uint32_t ByteSum(const std::uint8_t* data, std::size_t size);
Bytes LittleEndian3(std::uint32_t value);
Bytes BigEndian4(std::uint32_t value);
std::uint32_t ReadLittleEndian3(const std::uint8_t* p);
std::uint32_t ReadBigEndian4(const std::uint8_t* p);
std::string Hex(const Bytes& bytes, std::size_t most = 16);

class BoxSession {
public:
    BoxSession(SimBox& owner, BoxConfig config, int fd, int slaveFd, const std::atomic<bool>& stop);

    void Run();                          // console, hello, one transfer
    void Print(const std::string& text); // console text only
    void Halted(const BoxHalt& halt);    // ends the session after a halt

private:
    using Part = std::pair<BoxPart, Bytes>;

    // boxsim_session.cpp: hello, request, sending, reporting
    Bytes HelloBytes() const;
    std::uint8_t AwaitCommand();
    void SayHelloUntilStopped(); // a restarted box
    void ReadRequest(std::uint8_t command);
    std::uint8_t CheckedBaud(std::uint8_t index);
    void Send(BoxPart part, Bytes bytes);
    void Send(std::vector<Part> parts);
    std::vector<std::size_t> CutPoints(const std::vector<std::pair<BoxPart, int>>& ids,
                                       const std::vector<std::size_t>& starts, std::size_t total);
    void SwitchBaud();
    std::uint8_t AwaitByte(const std::string& accepted, const std::string& what);
    void Event(const std::string& line) const;
    void SetStage(BoxStage stage);
    void End(bool ok, std::string summary);
    bool Bad(const std::set<int>& blocks, int block) const { return blocks.count(block) != 0; }
    int Limit() const { return m_config.peerTimeoutMs; }

    // boxsim_download.cpp
    void Download();
    void DownloadBlocksOld();
    void DownloadBlocksNew();
    void FinalAnswer();

    // boxsim_upload.cpp
    void Upload();
    void UploadBlocksNew(const Bytes& flash);
    void UploadBlocksOld(const Bytes& flash);
    Bytes FlashFor(std::uint32_t region) const;

    SimBox& m_owner;
    BoxConfig m_config;
    BoxLine m_line;
    BoxResult m_result;
    BoxLoader m_wire; // the layout of the request that came ('C' 'Z' is the old loader's in every generation)
    std::map<BoxPart, int> m_sentCount;
    std::mt19937 m_random;
};

} // namespace support
