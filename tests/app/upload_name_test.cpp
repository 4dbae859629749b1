// The upload file's name: uploads from the simulated box land in the current directory under the kind's
// name and the local date.
#include "app_test.h"
#include "engine/transfer_fixture.h"
#include "transfer_files.h"

#include "engine/datakinds.h"
#include "engine/messages.h"
#include "platform/testing.h"

#include <cstdio>
#include <filesystem>

namespace {

class UploadName : public TransferTest {
protected:
    // The end of an upload: the box's result, taken while the result box holds the link open (its close
    // would purge the last 'K' before the box has read it).
    support::BoxResult Finish()
    {
        auto shown = app.robot.WaitMessageBox(10000);
        support::BoxResult result = box->WaitDone();
        EXPECT_TRUE(result.ok) << result.summary;
        EXPECT_TRUE(shown.has_value());
        if (shown) {
            EXPECT_EQ(shown->text, "Data Upload Complete");
            app.robot.AnswerMessageBox(IDOK);
        }
        ExpectIdle();
        return result;
    }

    // Runs one upload of the kind from the box; the name the status line shows afterwards.
    std::string Upload(int kind, support::BoxConfig config, support::BoxResult& result)
    {
        Select(kind, DIRECTION_UPLOAD);
        StartBox(std::move(config));
        result = Finish();
        return app.robot.Text(app.Item(IDC_STATIC_STATUS));
    }
};

support::BoxConfig Box(support::BoxLoader loader, std::size_t size, std::uint8_t announce = 0)
{
    support::BoxConfig config;
    config.loader = loader;
    config.flashSize = size;
    config.seed = static_cast<unsigned>(size);
    config.helloRepeatMs = 100; // the first hello may come before the port is open
    if (announce)
        config.announce = announce;
    return config;
}

// %s in a name: the date.
std::string Named(const char* format, const std::string& date)
{
    char name[64];
    std::snprintf(name, sizeof name, format, date.c_str());
    return name;
}

TEST_F(UploadName, UploadsLandUnderTheDatedNameInTheCurrentDirectory)
{
    using support::BoxLoader;
    struct Case {
        int kind;
        support::BoxConfig box;
        const char* name;
    };
    const Case cases[] = {
        {KIND_PROGRAM_ALL, Box(BoxLoader::V3, 6000), "Flash(%s).dat"},
        {KIND_DATA_ONLY, Box(BoxLoader::V4, 5000), "Indata(%s).dat"},
        {KIND_DATA_ONLY, Box(BoxLoader::Old, 3000), "Indata(%s).dat"}, // the same name: the file is replaced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string before = Today();
        support::BoxResult result;
        std::string status = Upload(c.kind, c.box, result);
        std::string name = Named(c.name, status == Named(c.name, before) ? before : Today());
        EXPECT_EQ(status, name);
        EXPECT_EQ(FileBytes(app.dir.Path() + "/" + name), result.image);
        EXPECT_EQ(OnDialog([](CVarnelDlg& d) { return std::string(d.m_szFilePath); }), "");
    }
}

TEST_F(UploadName, DropDuringTheTransferChangesNothing)
{
    std::string dropped = app.dir.WriteFile("dropped.bin", std::string(131072, '\x01'));
    support::BoxConfig config = Box(support::BoxLoader::V3, 60000);
    config.rate = 30000; // about two seconds of blocks
    Select(KIND_PROGRAM_ONLY, DIRECTION_UPLOAD);
    StartBox(config);
    HWND load = app.Item(ID_LOAD);
    ASSERT_TRUE(app.robot.WaitUntil([load] { return !IsWindowEnabled(load); }));
    // The upload's name shows once the hello has been taken, a moment after Load went off.
    HWND status = app.Item(IDC_STATIC_STATUS);
    std::string name;
    EXPECT_TRUE(app.robot.WaitUntil([status, &name] {
        char text[MAX_PATH] = {};
        GetWindowText(status, text, sizeof text);
        name = text;
        return name.rfind("Program(", 0) == 0;
    })) << name;
    ASSERT_EQ(name.rfind("Program(", 0), 0u) << name;

    app.robot.Drop(app.Main(), {dropped});
    app.Settle();
    EXPECT_EQ(app.robot.Text(app.Item(IDC_STATIC_STATUS)), name);
    EXPECT_EQ(app.robot.Selection(app.Item(IDC_COMBO_KIND)), KIND_PROGRAM_ONLY);
    EXPECT_EQ(OnDialog([](CVarnelDlg& d) { return std::string(d.m_szFilePath); }), "");
    ASSERT_NE(box->Stage(), support::BoxStage::Done) << "the drop came too late to matter";

    support::BoxResult result = Finish();
    EXPECT_EQ(FileBytes(app.dir.Path() + "/" + name), result.image);

    // Once the transfer is over, a drop is taken again.
    app.robot.Drop(app.Main(), {dropped});
    app.Settle();
    EXPECT_EQ(app.robot.Text(app.Item(IDC_STATIC_STATUS)), "dropped.bin  131072 Bytes");
    EXPECT_EQ(app.robot.Selection(app.Item(IDC_COMBO_KIND)), KIND_DATA_ONLY);
}

TEST_F(UploadName, ADropBetweenTheHelloAndTheHeaderChangesNothing)
{
    std::string dropped = app.dir.WriteFile("dropped.bin", std::string(131072, '\x01'));
    Select(KIND_PROGRAM_ONLY, DIRECTION_UPLOAD);
    app.robot.Click(app.Item(ID_CONNECT));
    ASSERT_TRUE(Connected());
    pty.Write(std::string("\x03\x04\x30"));
    ASSERT_EQ(pty.ReadExactly(12).size(), 12u); // the hello accepted, the request sent
    std::string name = app.robot.Text(app.Item(IDC_STATIC_STATUS));
    ASSERT_EQ(name.rfind("Program(", 0), 0u) << name;
    // From the hello on, Load is off and a drop changes nothing.
    EXPECT_FALSE(app.robot.Enabled(app.Item(ID_LOAD)));
    EXPECT_NE(app.robot.MenuState(app.Main(), ID_LOAD) & MF_GRAYED, 0u);
    app.robot.Drop(app.Main(), {dropped});
    app.Settle();
    EXPECT_EQ(app.robot.Text(app.Item(IDC_STATIC_STATUS)), name);
    EXPECT_EQ(app.robot.Selection(app.Item(IDC_COMBO_KIND)), KIND_PROGRAM_ONLY);

    support::Bytes data = support::RandomBytes(100, 8);
    support::Bytes header = UploadHeaderV3(100, 0x4F);
    pty.Write(header.data(), header.size());
    ASSERT_TRUE(app.robot.WaitUntil([&] { return std::filesystem::exists(app.dir.Path() + "/." + name + ".part"); }));
    support::Bytes block = UploadBlockV3(data);
    block.insert(block.begin(), 'E'); // the go, with the block
    pty.Write(block.data(), block.size());
    EXPECT_EQ(pty.ReadExactly(1), support::Bytes({'K'}));
    ExpectMessage("Data Upload Complete", 0);
    ExpectIdle();
    EXPECT_EQ(FileBytes(app.dir.Path() + "/" + name), data);
    EXPECT_FALSE(std::filesystem::exists(app.dir.Path() + "/dropped.bin  131072 Bytes"));
}

TEST_F(UploadName, AFileChosenWhileTheBoxStartsChangesNothing)
{
    // The file dialog is open when the box's hello begins a download; the choice made after it is refused.
    support::Bytes image = ProgramImage(5000, support::BoxLoader::V3);
    std::string chosen = ChooseImage(image);
    OnDialog([](CVarnelDlg& dlg) { dlg.ShowFileInfo(); });
    std::string other = app.dir.WriteFile("other.bin", std::string(20000, '\x02'));
    Select(KIND_PROGRAM_ONLY, DIRECTION_DOWNLOAD);
    app.robot.Click(app.Item(ID_CONNECT));
    ASSERT_TRUE(Connected());
    {
        std::jthread load = app.ClickInBackground(app.Item(ID_LOAD));
        ASSERT_TRUE(app.robot.WaitFileDialog(5000));
        box = std::make_unique<support::SimBox>(pty, ::Box(support::BoxLoader::V3));
        box->Start();
        ASSERT_TRUE(box->WaitStage(support::BoxStage::Requested, 10000));
        app.robot.AnswerFileDialog(other);
    }
    EXPECT_EQ(app.robot.Text(app.Item(IDC_STATIC_STATUS)), "image.bin  5000 Bytes");
    EXPECT_EQ(OnDialog([](CVarnelDlg& d) { return std::string(d.m_szFilePath); }), chosen);
    ASSERT_TRUE(ResultPending());
    platform::testing::AdvanceTickCount(15001);
    ExpectMessage("Upgrade Complete", 0);
    ExpectIdle();
    EXPECT_EQ(box->WaitDone().image, image);

    // Once the transfer is over, the file dialog's choice is taken again.
    app.robot.QueueFileDialogAnswer(other);
    app.robot.Click(app.Item(ID_LOAD));
    EXPECT_EQ(app.robot.Text(app.Item(IDC_STATIC_STATUS)), "other.bin  20000 Bytes");
}

TEST(UploadFileName, KindAndDateWithLeadingZeros)
{
    EXPECT_EQ(std::string(UploadFileName(KIND_BOOT_ONLY, 2024, 3, 5)), "Boot(2024 03 05).dat");
    EXPECT_EQ(std::string(UploadFileName(KIND_DATA_ONLY, 2025, 1, 9)), "Indata(2025 01 09).dat");
    EXPECT_EQ(std::string(UploadFileName(KIND_PROGRAM_ALL, 2026, 12, 31)), "Flash(2026 12 31).dat");
    EXPECT_EQ(std::string(UploadFileName(KIND_KEYDATA, 2024, 10, 1)), "Key(2024 10 01).dat");
    EXPECT_EQ(std::string(UploadFileName(9, 2024, 3, 5)), "");
}

// The handler as ReadTask sends it, for every kind; with "Download" it only shows the status text.
TEST(UploadNameHandler, NamesEachKindAndLeavesADownloadsStatus)
{
    const char* const names[] = {"Boot(%s).dat",  "Indata(%s).dat", "Program(%s).dat",  "Flash(%s).dat", "SatcoDX(%s).sdx",
                                 "Image(%s).jpg", "Key(%s).dat",    "Brindock(%s).mem", "Vodov(%s).dat"};
    support::AppRun app;
    ASSERT_NE(app.Start(), nullptr);
    auto& r = app.robot;
    HWND status = app.Item(IDC_STATIC_STATUS);
    r.Select(app.Item(IDC_COMBO_DIRECTION), DIRECTION_UPLOAD);
    for (int kind = 0; kind < 9; ++kind) {
        r.Select(app.Item(IDC_COMBO_KIND), kind);
        std::string before = Today();
        r.OnUi([&] { ::SendMessage(app.Main(), WM_UPLOAD_FILENAME, 0, 0); });
        std::string shown = r.Text(status);
        EXPECT_EQ(shown, Named(names[kind], shown == Named(names[kind], before) ? before : Today())) << kind;
    }

    r.Select(app.Item(IDC_COMBO_DIRECTION), DIRECTION_DOWNLOAD);
    r.OnUi([&] {
        auto* dlg = static_cast<CVarnelDlg*>(AfxGetMainWnd());
        dlg->m_strStatus = "image.bin  10 Bytes"; // not yet shown
        ::SendMessage(app.Main(), WM_UPLOAD_FILENAME, 0, 0);
    });
    EXPECT_EQ(r.Text(status), "image.bin  10 Bytes");
}

} // namespace
