// boxsim: a simulated set-top box on a pseudo-terminal, linked into the device folder as COMn.
#include "support/boxsim.h"
#include "support/pty.h"

#include <cctype>
#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Printed by --help, and after the problem line whenever Usage rejects the command line.
const char* const kUsage = R"(usage: boxsim [options]
Makes a pseudo-terminal, links it into the device folder as COMn and plays a set-top box's
boot loader on it: hello, then one download or upload, whichever the PC asks for.

  --loader old|v3|v4       loader generation (default v3)
  --announce 0xNN          announced hello byte (default: by generation and --kind)
  --direction download|upload
                           the transfer expected; another one fails the run
  --kind N                 data kind 0..8 selected on the PC (chooses the default announce)
  --size N                 flash bytes offered for an upload (default 131072)
  --rate N                 line rate in bytes per second, both ways (default: unpaced)
  --console TEXT           console text before the first hello (\r \n \xNN understood;
                           CR LF added unless it ends in \n)
  --refuse TEXT            refuse a download with 'e', TEXT and 00 (e.g. miss3text)
  --final TEXT             v3/v4 download: the final answer as sent (\r \n \xNN understood; default F),
                           e.g. "F\x03\x04\x30" for an answer with the restarted box's hello after it
  --restart-hello MS       after the transfer, restart and say hello every MS milliseconds
  --hang-up PART[:N]       pull the cable before message N (default the first) of a part: hello, answer,
                           progress, final, header, go, block, sum, verdict or ready
  --save FILE              write a downloaded image to FILE
  --repeat                 say hello again after each transfer (until Ctrl-C)
  --once                   say hello once instead of every second until answered
  --echo                   no loader: a box at its console prompt, which answers each byte the PC sends
                           (a key of the debug console) with a line such as "key 0x41 'A'"
  --devdir DIR             device folder (default $VARNEL_DOSDEVICES, else
                           $XDG_CONFIG_HOME/varnel/dosdevices or ~/.config/varnel/dosdevices)
  --port N                 link the entry comN (default 1)
)";

// Indexed by --kind, which Number bounds to 0..8, one name for each of the nine values.
const char* const kKinds[] = {"Boot Only", "Data Only", "Program Only", "Program All", "SatcoDX",
                              "Still Image", "KeyData", "Brindock", "Vodov"};

// Set by the signal handler, read by the main loop and the echo loop: a lock-free atomic.
std::atomic<bool> g_signalled{false};
// Only lock-free atomics may be touched from a signal handler, so the build fails where this one
// is not lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

// The handler only raises the flag; the main loop and the echo loop notice it between their 200 ms
// waits.
void OnSignal(int) { g_signalled = true; }

// Keeps the line of one Say from interleaving with another's when they are called from more than
// one thread.
std::mutex g_printing;

void Say(const std::string& line)
{
    std::lock_guard lock(g_printing);
    std::printf("boxsim: %s\n", line.c_str());
}

// Exits with status 2; being noreturn lets Number and PointNamed end without a return after
// calling it.
[[noreturn]] void Usage(const std::string& problem)
{
    std::fprintf(stderr, "boxsim: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

struct Options {
    support::BoxConfig box;
    std::string direction;
    int kind = -1;
    bool repeat = false;
    std::string devdir;
    int port = 1;
    std::string save;
    bool echo = false;
};

// Base 0 lets stoul take decimal, 0x-prefixed hex or 0-prefixed octal, so "0x30" gives 48; "12ab"
// fails because only 2 of its 4 characters are used.
unsigned long Number(const std::string& flag, const std::string& text, unsigned long most)
{
    try {
        std::size_t used = 0;
        unsigned long value = std::stoul(text, &used, 0);
        if (used == text.size() && value <= most)
            return value;
    } catch (const std::exception&) {
    }
    // Reached when stoul throws, when text is left over, or when the value exceeds `most`.
    Usage(flag + " takes a number up to " + std::to_string(most) + ", not \"" + text + "\"");
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            std::size_t used = 0;
            // substr takes at most two characters and stoul stops at the first non-hex one, so
            // "\x3z" gives 0x03 and `used` is 1; adding `used` to i, with the loop's ++i, moves
            // past the digits.
            out += static_cast<char>(std::stoul(text.substr(i + 1, 2), &used, 16));
            i += used;
        } else
            out += c;
    }
    return out;
}

// Console text ends in a line end: CR LF is added unless it ends in \n.
std::string ConsoleText(const std::string& text)
{
    // "hello" becomes "hello\r\n", text ending in \n is kept as it is, and an empty text becomes
    // just "\r\n".
    std::string out = Unescape(text);
    if (out.empty() || out.back() != '\n')
        out += "\r\n";
    return out;
}

support::BoxPoint PointNamed(const std::string& flag, const std::string& text)
{
    // With no colon, find gives npos, the name is the whole text and the index stays 0; "block:3"
    // gives name "block" and index 3, and "block:" fails in Number on the empty string.
    std::string name = text.substr(0, text.find(':'));
    int index = 0;
    if (name.size() < text.size())
        index = static_cast<int>(Number(flag, text.substr(name.size() + 1), 1000000));
    for (support::BoxPart part : {support::BoxPart::Hello, support::BoxPart::Answer, support::BoxPart::Progress,
                                  support::BoxPart::Final, support::BoxPart::Header, support::BoxPart::Go,
                                  support::BoxPart::Block, support::BoxPart::Sum, support::BoxPart::Verdict,
                                  support::BoxPart::Ready}) {
        // The name must match BoxPartName of one of the ten parts exactly.
        if (name == support::BoxPartName(part))
            return support::BoxPoint{part, index};
    }
    Usage(flag + " names no message: \"" + text + "\"");
}

std::uint8_t DefaultAnnounce(support::BoxLoader loader, int kind)
{
    // The old loader ignores the kind; otherwise the generation sets the high nibble and the kind
    // the low bits, so v4 with kind 5 gives 0x42 and an unset kind (−1) gives 0x30 or 0x40.
    if (loader == support::BoxLoader::Old)
        return 0x20;
    std::uint8_t high = loader == support::BoxLoader::V3 ? 0x30 : 0x40;
    if (kind == 5)
        return high | 2; // "Still Image" takes only x2
    if (kind == 4 || kind == 6)
        return high | 1; // "SatcoDX" and "KeyData" downloads take x1
    return high;
}

Options Parse(int argc, char** argv)
{
    Options o;
    // Set before the loop, so that --size overrides it.
    o.box.flashSize = 131072;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        // Consumes the next argument by advancing i, so the for loop then skips past it.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(flag + " needs a value");
            return argv[++i];
        };
        // Options are taken in order; a repeated option overwrites the earlier value.
        if (flag == "--help" || flag == "-h") {
            std::printf("%s", kUsage);
            std::exit(0);
        } else if (flag == "--loader") {
            std::string v = value();
            if (v == "old")
                o.box.loader = support::BoxLoader::Old;
            else if (v == "v3")
                o.box.loader = support::BoxLoader::V3;
            else if (v == "v4")
                o.box.loader = support::BoxLoader::V4;
            else
                Usage("--loader is old, v3 or v4");
        } else if (flag == "--announce")
            o.box.announce = static_cast<std::uint8_t>(Number(flag, value(), 0xFF));
        else if (flag == "--direction") {
            o.direction = value();
            if (o.direction != "download" && o.direction != "upload")
                Usage("--direction is download or upload");
        } else if (flag == "--kind")
            o.kind = static_cast<int>(Number(flag, value(), 8));
        else if (flag == "--size")
            o.box.flashSize = Number(flag, value(), 0xFFFFFF);
        else if (flag == "--rate")
            o.box.rate = static_cast<unsigned>(Number(flag, value(), 10000000));
        else if (flag == "--console")
            o.box.console = ConsoleText(value());
        else if (flag == "--refuse")
            o.box.refusal = value();
        else if (flag == "--final")
            o.box.finalChunks = std::vector<std::string>{Unescape(value())};
        else if (flag == "--restart-hello")
            o.box.restartHelloMs = static_cast<int>(Number(flag, value(), 60000));
        else if (flag == "--hang-up")
            o.box.hangUpAt = PointNamed(flag, value());
        else if (flag == "--save")
            o.save = value();
        else if (flag == "--repeat")
            o.repeat = true;
        else if (flag == "--once")
            o.box.helloRepeatMs = 0;
        else if (flag == "--echo")
            o.echo = true;
        else if (flag == "--devdir")
            o.devdir = value();
        else if (flag == "--port")
            o.port = static_cast<int>(Number(flag, value(), 256));
        else
            Usage("unknown option " + flag);
    }
    // Number allows 0..256, and 0 is rejected here, which leaves COM1 to COM256.
    if (o.port < 1)
        Usage("--port counts from 1");
    // Computed after the loop, so the default follows --loader and --kind wherever they appear on
    // the line.
    if (!o.box.announce)
        o.box.announce = DefaultAnnounce(o.box.loader, o.kind);
    return o;
}

std::string DeviceFolder(const std::string& given)
{
    // The order of preference is --devdir, then a non-empty $VARNEL_DOSDEVICES, then a non-empty
    // $XDG_CONFIG_HOME, then $HOME/.config, and last the current folder.
    if (!given.empty())
        return given;
    if (const char* env = std::getenv("VARNEL_DOSDEVICES"); env && *env)
        return env;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"))
        config = std::string(home) + "/.config";
    else
        config = ".";
    return config + "/varnel/dosdevices";
}

bool MakeFolders(const std::string& path)
{
    // Makes each prefix that ends before a '/', then the whole path: "a/b/c" makes "a", "a/b" and
    // "a/b/c"; starting at 1 skips the empty prefix of an absolute path.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        // Folders that already exist are accepted, and on failure errno is left for the caller's
        // message.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The device entry comN -> the pty's slave, removed again at the end if it is still ours.
class DeviceLink {
public:
    DeviceLink(std::string link, const std::string& target) : m_link(std::move(link)), m_target(target)
    {
        struct stat st{};
        // A regular file or device at the entry is never replaced; an old link is removed first,
        // because symlink fails when the name exists.
        if (::lstat(m_link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            throw std::runtime_error(m_link + " exists and is no link; not replacing it");
        ::unlink(m_link.c_str());
        if (::symlink(target.c_str(), m_link.c_str()) != 0)
            throw std::runtime_error("cannot link " + m_link + ": " + std::strerror(errno));
    }
    ~DeviceLink()
    {
        // readlink does not terminate the text, so only its n bytes are compared.
        char now[4096] = {};
        ssize_t n = ::readlink(m_link.c_str(), now, sizeof now - 1);
        // The link is removed only if it still points at this pty, so an entry that another run
        // has relinked since is left alone.
        if (n > 0 && m_target == std::string(now, static_cast<std::size_t>(n)))
            ::unlink(m_link.c_str());
    }

private:
    std::string m_link;
    std::string m_target;
};

std::string DirectionName(support::BoxDirection d)
{
    return d == support::BoxDirection::Download ? "download" : d == support::BoxDirection::Upload ? "upload" : "nothing";
}

std::string WithArticle(const std::string& direction)
{
    return direction == "upload" ? "an upload" : direction == "download" ? "a download" : direction;
}

// Judges one finished transfer; true when it went as wished.
bool Report(const Options& o, const support::BoxResult& r)
{
    // The result starts from the box's own verdict; the direction check applies only when
    // --direction was given.
    bool good = r.ok;
    if (!o.direction.empty() && o.direction != DirectionName(r.direction)) {
        Say("the PC asked for " + WithArticle(DirectionName(r.direction)) + ", not " + WithArticle(o.direction));
        good = false;
    }
    // An image is written only for a download that produced bytes; a failed write also fails the
    // run.
    if (!o.save.empty() && r.direction == support::BoxDirection::Download && !r.image.empty()) {
        std::ofstream out(o.save, std::ios::binary);
        out.write(reinterpret_cast<const char*>(r.image.data()), static_cast<std::streamsize>(r.image.size()));
        Say(out ? "image saved to " + o.save : "cannot write " + o.save);
        good = good && static_cast<bool>(out);
    }
    return good;
}

// The console's answer to one byte from the PC.
std::string EchoLine(unsigned char byte)
{
    char line[32];
    // Printable ASCII also shows the character: 0x41 gives "key 0x41 'A'\r\n", while 0x0D gives
    // "key 0x0d\r\n".
    if (byte >= 0x20 && byte < 0x7F)
        std::snprintf(line, sizeof line, "key 0x%02x '%c'\r\n", byte, byte);
    else
        std::snprintf(line, sizeof line, "key 0x%02x\r\n", byte);
    return line;
}

// Answers every byte with its line until a signal comes.
int Echo(support::PtyPair& pty)
{
    Say("at the console prompt: each byte from the PC is answered with a line");
    // The flag is checked again between reads, so a signal ends the loop.
    while (!g_signalled) {
        for (unsigned char byte : pty.Read(1, 200))
            pty.Write(EchoLine(byte));
    }
    Say("stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Line buffering sends each Say line out at once even when stdout is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A bad option exits with 2 before any pty or link is made.
    Options o = Parse(argc, argv);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);

    // Any failure from the pty, the folder, the link or the box ends with status 1, and leaving
    // this block destroys the link before the pty, removing the entry.
    try {
        support::PtyPair pty;
        std::string folder = DeviceFolder(o.devdir);
        if (!MakeFolders(folder))
            throw std::runtime_error("cannot make the device folder " + folder + ": " + std::strerror(errno));
        std::string entry = folder + "/com" + std::to_string(o.port);
        DeviceLink link(entry, pty.SlavePath());
        Say(pty.SlavePath() + " is COM" + std::to_string(o.port) + " (" + entry + ")");
        // The echo mode skips the loader entirely; the link is still removed as the function
        // returns.
        if (o.echo)
            return Echo(pty);
        std::string about = std::string(support::BoxLoaderName(o.box.loader)) + " loader";
        if (o.kind >= 0)
            about += ", PC to select kind " + std::to_string(o.kind) + " (" + kKinds[o.kind] + ")";
        if (o.box.rate > 0)
            about += ", paced at " + std::to_string(o.box.rate) + " bytes/s";
        Say(about);

        // Set before the box is built, so the box's events are printed through Say.
        o.box.onEvent = Say;
        support::SimBox box(pty, o.box);
        bool allGood = true;
        int transfers = 0;
        for (;;) {
            box.Start();
            support::BoxResult r;
            // Polls in 200 ms steps so that a signal ends the wait even when no transfer comes.
            while (!(r = box.WaitDone(200)).done && !g_signalled) {
            }
            if (g_signalled) {
                box.Stop();
                Say(transfers == 0 ? "stopped before any transfer" : "stopped");
                // Ending on a signal succeeds only in --repeat mode after at least one transfer
                // with none failed; a run without --repeat that is stopped before it finishes
                // fails.
                return (transfers > 0 && allGood && o.repeat) ? 0 : 1;
            }
            ++transfers;
            // Report comes first, so it runs, and can save the image, even after an earlier
            // failure.
            allGood = Report(o, r) && allGood;
            // A hang-up ends the run even with --repeat.
            if (r.hungUp) {
                Say("the line is hung up: no further transfer");
                break;
            }
            if (!o.repeat)
                break;
            Say("ready for the next transfer");
        }
        return allGood ? 0 : 1;
    } catch (const std::exception& e) {
        Say(e.what());
        return 1;
    }
}
