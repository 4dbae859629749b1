// Message boxes from any thread, the open-file dialog and the clipboard, through the Qt view.
#include "qt_harness.h"

#include "win32/shell.h"

#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

namespace qtview {
namespace {

using Modal = QtDialogTest;

// Runs `answer` on the first shown widget of type T, from within the layer's modal loop.
template <typename T>
class Answerer {
public:
    explicit Answerer(std::function<void(T*)> answer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            if (T* w = ShownTopLevel<T>()) {
                m_timer.stop();
                answer(w);
            }
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

TEST_F(Modal, WorkerMessageBoxesAreModalToTheirWindowAndAnswer)
{
    struct Case {
        UINT type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton click;
        int result;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, IDOK},
        {MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Cancel, IDCANCEL},
        {MB_YESNO, QMessageBox::NoIcon, QMessageBox::No, IDNO},
    };
    for (const Case& c : cases) {
        QString title, text;
        QMessageBox::Icon icon{};
        QWidget* parent = nullptr;
        Qt::WindowModality modality{};
        Answerer<QMessageBox> answerer([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            parent = box->parentWidget();
            modality = box->windowModality();
            box->button(c.click)->click();
        });
        std::atomic<int> answer{0};
        std::thread worker([&] { answer = ::MessageBox(dlg, "COM OPEN ERROR\r\nsecond line", "varnel", c.type); });
        EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
        worker.join();
        EXPECT_EQ(answer.load(), c.result);
        EXPECT_EQ(title, QStringLiteral("varnel"));
        EXPECT_EQ(text, QStringLiteral("COM OPEN ERROR\nsecond line"));
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(parent, View().WidgetOf(dlg)) << "modal to its owner";
        EXPECT_EQ(modality, Qt::WindowModal);
    }
}

TEST_F(Modal, ABoxWhoseOwnerGoesIsTakenDown)
{
    Answerer<QMessageBox> destroyer([&](QMessageBox*) { ::DestroyWindow(dlg); });
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ::MessageBox(dlg, "Upgrade Complete", "varnel", MB_OK); });
    EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_TRUE(PumpUntil([] { return ShownTopLevel<QMessageBox>() == nullptr; }));
}

TEST_F(Modal, OpenFileDialogShowsTheFiltersTitleAndInitialFile)
{
    QTemporaryDir dir;
    std::string chosen = (dir.path() + QStringLiteral("/image.BIN")).toStdString();
    std::ofstream(chosen) << "x";
    std::string initial = (dir.path() + QStringLiteral("/start.bin")).toStdString();
    QString title;
    QStringList filters;
    QString initialShown;
    QWidget* parent = nullptr;
    Answerer<QFileDialog> answerer([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters();
        initialShown = d->selectedFiles().value(0);
        parent = d->parentWidget();
        d->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(d)->accept();
    });
    std::atomic<int> result{-1};
    char file[261] = {};
    std::strcpy(file, initial.c_str());
    std::thread worker([&] {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = dlg;
        ofn.lpstrFilter = "Image Files (*.BIN;*.SDX)\0*.BIN;*.SDX\0All Files (*.*)\0*.*\0\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = "Select Image";
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
        result = GetOpenFileName(&ofn);
    });
    EXPECT_TRUE(PumpUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), TRUE);
    EXPECT_EQ(std::string(file), chosen);
    EXPECT_EQ(title, QStringLiteral("Select Image"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Image Files (*.BIN *.bin *.SDX *.sdx)"), QStringLiteral("All Files (*)")}));
    EXPECT_EQ(initialShown, QString::fromStdString(initial));
    EXPECT_EQ(parent, View().WidgetOf(dlg));
}

TEST_F(Modal, ClipboardHoldsOemTextAsTheDesktopsText)
{
    const char oem[] = "caf\x82 \xB0";
    ASSERT_TRUE(OpenClipboard(dlg));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof oem);
    std::memcpy(GlobalLock(h), oem, sizeof oem);
    GlobalUnlock(h);
    EXPECT_NE(SetClipboardData(CF_OEMTEXT, h), nullptr);
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("café ░"));

    QGuiApplication::clipboard()->setText(QString::fromUtf8("Grüße"));
    ASSERT_TRUE(OpenClipboard(dlg));
    HANDLE data = GetClipboardData(CF_OEMTEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(data))), "Gr\x81\xE1" "e");
    GlobalUnlock(data);
    CloseClipboard();
}

} // namespace
} // namespace qtview
