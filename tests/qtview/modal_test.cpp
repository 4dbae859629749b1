// Message boxes from any thread, the open-file dialog and the clipboard, through the Qt view.
#include "qt_harness.h"

#include "win32/shell.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace qtview {
namespace {

using Modal = QtDialogTest;

// Runs `answer` on the first shown widget of type T once `ready` holds for it, from within the layer's
// modal loop.
template <typename T>
class Answerer {
public:
    // Polls every 5 ms, starting at construction. The first time a shown top-level T passes
    // `ready`, the timer stops, so `answer` runs at most once. The timer only fires while the test
    // thread pumps events, for example inside PumpUntil. The check runs on the Qt thread even
    // while a worker waits on the box or dialog.
    explicit Answerer(std::function<void(T*)> answer, std::function<bool(T*)> ready = [](T*) { return true; })
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer, ready] {
            if (T* w = ShownTopLevel<T>(); w && ready(w)) {
                m_timer.stop();
                answer(w);
            }
        });
        m_timer.start(5);
    }

private:
    // A member, so destroying the Answerer stops the polling; each one must outlive the modal call
    // it answers.
    QTimer m_timer;
};

// GetOpenFileName from a worker, as the program's tasks may call it; -1 when it never returned.
int OpenFileFromWorker(HWND owner, const char* filter, char (&file)[261], DWORD flags)
{
    // -1 means no result yet: GetOpenFileName itself yields only TRUE or FALSE.
    std::atomic<int> result{-1};
    std::thread worker([&] {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFilter = filter;
        ofn.lpstrFile = file;
        // 261 bytes, the size of the caller's array, so a chosen path can never overrun it.
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = "Select Image";
        ofn.Flags = flags;
        result = GetOpenFileName(&ofn);
    });
    // The main thread keeps pumping while the worker blocks, so the Qt view can show the dialog
    // and Answerers can act; the wait gives up after 30 seconds.
    PumpUntil([&] { return result.load() != -1; }, 30000);
    worker.join();
    return result.load();
}

// The filter names as the dialog's filter list shows them.
QStringList ShownFilterNames(QFileDialog* d)
{
    QStringList names;
    // Reads Qt's own widget by its object name; with no such combo the list comes back empty.
    if (auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
    return names;
}

// The names in the dialog's file list.
QStringList ListedFiles(QFileDialog* d)
{
    QStringList names;
    auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model())
        return names;
    // Only the rows under the list's current root, i.e. the shown directory; sorted afterwards so
    // the order does not depend on the model's loading order.
    for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i)
        names << list->model()->index(i, 0, list->rootIndex()).data().toString();
    names.sort();
    return names;
}

TEST_F(Modal, WorkerMessageBoxesAreModalToTheirWindowAndAnswer)
{
    struct Case {
        UINT type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton click;
        int result;
    };
    // Each case maps a MessageBox type to the Qt icon expected, the button the answerer clicks,
    // and the Win32 return value that click must produce, e.g. MB_OKCANCEL with Cancel clicked
    // gives IDCANCEL.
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
        // Records what the box showed, then answers it; the record is made before the click
        // because clicking ends the box.
        Answerer<QMessageBox> answerer([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            parent = box->parentWidget();
            box->button(c.click)->click();
        });
        std::atomic<int> answer{0};
        // 0 is never a MessageBox result, so it marks "still waiting"; the "\r\n" in the text must
        // reach Qt as a single "\n".
        std::thread worker([&] { answer = ::MessageBox(dlg, "COM OPEN ERROR\r\nsecond line", "varnel", c.type); });
        EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
        worker.join();
        EXPECT_EQ(answer.load(), c.result);
        EXPECT_EQ(title, QStringLiteral("varnel"));
        EXPECT_EQ(text, QStringLiteral("COM OPEN ERROR\nsecond line"));
        EXPECT_EQ(icon, c.icon);
        // The box's parent must be the Qt widget standing for the owner HWND, not a free window.
        EXPECT_EQ(parent, View().WidgetOf(dlg)) << "over its owner";
    }
}

// A box or file dialog holds its owner's window alone: a click there does nothing but bring the box to the
// front, while the other windows of the program go on, whether they own the owner (the main window under the
// debug console's Capture dialog) or the owner owns them (the console under a worker's box on the main
// window).
TEST_F(Modal, ABoxOrFileDialogHoldsOnlyItsOwnersWindow)
{
    LogDialog console;
    // A second dialog owned by the fixture's dialog, standing for the debug console.
    ASSERT_TRUE(console.Create(testres::kDialog, dialog.get()));
    auto frame = [](LogDialog* d) { return View().WidgetOf(d->m_hWnd); };
    ASSERT_TRUE(PumpUntil([&] { return frame(&console) && frame(&console)->isVisible(); }));
    auto clickButton = [](LogDialog* d) {
        ClickFromDesktop(View().WidgetOf(GetDlgItem(d->m_hWnd, testres::kButton)));
        // The fixture's log records a button click as "command <id> 0", with a zero notification
        // code, so finding that entry means the click reached the dialog.
        return d->Saw("command " + std::to_string(testres::kButton) + " 0");
    };
    enum Kind { WorkerBox, FileDialog };
    struct Case {
        Kind kind;
        LogDialog* owner;
        LogDialog* other;
    };
    // The first case puts the box on the owner of the console; the second puts the file dialog on
    // the console, which is owned. Between them they cover both directions of ownership.
    for (const Case& c : {Case{WorkerBox, dialog.get(), &console}, Case{FileDialog, &console, dialog.get()}}) {
        SCOPED_TRACE(c.kind == WorkerBox ? "a worker's box on the main window" : "the console's file dialog");
        c.owner->ClearLog();
        c.other->ClearLog();
        // ownerTook starts true and otherTook false, so if the answerer never runs, the
        // expectations fail.
        bool otherTook = false, ownerTook = true, boxToFront = false;
        // Runs inside the modal call. It clicks the other window, which must work, then activates
        // it. Next it clicks the owner, which must not log anything and must raise the box.
        // Finally it rejects the box to end the call.
        auto act = [&](QDialog* box) {
            otherTook = clickButton(c.other);
            frame(c.other)->activateWindow();
            PumpUntil([&] { return QApplication::activeWindow() == frame(c.other); });
            ownerTook = clickButton(c.owner);
            boxToFront = PumpUntil([&] { return QApplication::activeWindow() == box; });
            box->reject();
        };
        if (c.kind == WorkerBox) {
            Answerer<QMessageBox> answerer(act);
            std::atomic<int> answer{0};
            // Rejecting an MB_OK box still yields IDOK, as checked below.
            std::thread worker([&] { answer = ::MessageBox(c.owner->m_hWnd, "Upgrade Complete", "varnel", MB_OK); });
            EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
            worker.join();
            EXPECT_EQ(answer.load(), IDOK);
        } else {
            Answerer<QFileDialog> answerer(act);
            char file[261] = "";
            // A rejected file dialog makes GetOpenFileName return FALSE.
            EXPECT_EQ(OpenFileFromWorker(c.owner->m_hWnd, "*.CAP\0*.cap\0", file, 0), FALSE);
        }
        EXPECT_TRUE(otherTook) << "the other window is held too";
        EXPECT_FALSE(ownerTook) << "the owner's window took a click";
        EXPECT_TRUE(boxToFront) << "a click on the owner's window left the box behind";
        // After the modal call returns, the owner takes clicks again.
        EXPECT_TRUE(clickButton(c.owner)) << "the owner's window stays held after the answer";
    }
}

TEST_F(Modal, ABoxWhoseOwnerGoesIsTakenDown)
{
    // The owner is destroyed while its box is up; the worker's MessageBox must still return, with
    // IDOK, and the box must disappear.
    Answerer<QMessageBox> destroyer([&](QMessageBox*) { ::DestroyWindow(dlg); });
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ::MessageBox(dlg, "Upgrade Complete", "varnel", MB_OK); });
    EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_TRUE(PumpUntil([] { return ShownTopLevel<QMessageBox>() == nullptr; }));
}

// A Capture dialog ends as cancelled when its console goes, or the main window that owns the console.
TEST_F(Modal, AFileDialogWhoseOwnerOrItsOwnerGoesEndsAsCancelledAndIsTakenDown)
{
    for (bool ownersOwnerGoes : {false, true}) {
        SCOPED_TRACE(ownersOwnerGoes ? "the owner's owner goes" : "the owner goes");
        LogDialog main, console;
        ASSERT_TRUE(main.Create(testres::kDialog));
        ASSERT_TRUE(console.Create(testres::kDialog, &main));
        HWND owner = console.m_hWnd;
        // `going` is either the dialog's owner itself or the main window that owns the owner.
        HWND going = ownersOwnerGoes ? main.m_hWnd : owner;
        // Captures `going` by reference, so it destroys the window chosen for this iteration.
        Answerer<QFileDialog> destroyer([&](QFileDialog*) { ::DestroyWindow(going); });
        char file[261] = "";
        // A FALSE result, as opposed to -1, shows that the worker's call returned after the
        // destruction.
        EXPECT_EQ(OpenFileFromWorker(owner, "*.*\0*.*\0", file, 0), FALSE) << "-1: it never returned";
        EXPECT_TRUE(PumpUntil([] { return ShownTopLevel<QFileDialog>() == nullptr; }));
        // Asked for when its owner has gone: cancelled at once, nothing shown.
        EXPECT_EQ(OpenFileFromWorker(owner, "*.*\0*.*\0", file, 0), FALSE);
        EXPECT_EQ(ShownTopLevel<QFileDialog>(), nullptr);
    }
}

TEST_F(Modal, OpenFileDialogShowsTheFiltersTitleAndInitialFile)
{
    QTemporaryDir dir;
    // The file the answerer types; it is created on disk so that OFN_FILEMUSTEXIST accepts it.
    std::string chosen = (dir.path() + QStringLiteral("/image.BIN")).toStdString();
    std::ofstream(chosen) << "x";
    std::string initial = (dir.path() + QStringLiteral("/start.bin")).toStdString();
    QString title;
    QStringList filters;
    QString initialShown;
    QWidget* parent = nullptr;
    Answerer<QFileDialog> answerer([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = ShownFilterNames(d);
        // The preselected path, which must equal the path the program placed in the buffer before
        // the call.
        initialShown = d->selectedFiles().value(0);
        parent = d->parentWidget();
        // Typing replaces the preselected name, so the buffer must come back holding `chosen`
        // rather than `initial`.
        TypeFileName(d, chosen);
        static_cast<QDialog*>(d)->accept();
    });
    char file[261] = {};
    std::strcpy(file, initial.c_str());
    // The filter is a sequence of name\0pattern\0 pairs closed by an extra \0. Only the names
    // should appear in the dialog's list.
    int result = OpenFileFromWorker(dlg, "Image Files (*.BIN;*.SDX)\0*.BIN;*.SDX\0All Files (*.*)\0*.*\0\0", file,
                                    OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(std::string(file), chosen);
    EXPECT_EQ(title, QStringLiteral("Select Image"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Image Files (*.BIN;*.SDX)"), QStringLiteral("All Files (*.*)")}));
    EXPECT_EQ(initialShown, QString::fromStdString(initial));
    EXPECT_EQ(parent, View().WidgetOf(dlg));
}

// A capture file that does not exist yet: taken as typed without the flag, refused with it.
TEST_F(Modal, ANewFileNameIsTakenUnlessTheFileMustExist)
{
    QTemporaryDir dir;
    std::string typed = (dir.path() + QStringLiteral("/new capture")).toStdString();
    struct Case {
        DWORD flags;
        int result;
        bool warned;
    };
    // Without the flag, the typed path is returned as is. With OFN_FILEMUSTEXIST, accept is
    // refused with a warning box and the call ends FALSE through reject.
    for (const Case& c : {Case{0, TRUE, false}, Case{OFN_FILEMUSTEXIST, FALSE, true}}) {
        bool warned = false, stayedOpen = false;
        // Closes the refusal's message box whenever one appears; `warned` records that it
        // appeared.
        Answerer<QMessageBox> warning([&](QMessageBox* box) {
            warned = true;
            box->close();
        });
        Answerer<QFileDialog> answerer([&](QFileDialog* d) {
            TypeFileName(d, typed);
            static_cast<QDialog*>(d)->accept();
            // Refused: the dialog is still there, and the person cancels it.
            stayedOpen = d->isVisible();
            if (stayedOpen)
                static_cast<QDialog*>(d)->reject();
        });
        char file[261] = {};
        int result = OpenFileFromWorker(dlg, "*.CAP\0*.cap\0*.*\0*.*\0", file, c.flags);
        EXPECT_EQ(result, c.result) << "flags " << c.flags;
        EXPECT_EQ(warned, c.warned) << "flags " << c.flags;
        EXPECT_EQ(stayedOpen, c.warned) << "flags " << c.flags;
        // On success the buffer holds exactly the typed path; on failure it stays empty.
        EXPECT_EQ(std::string(file), c.result ? typed : std::string()) << "no extension is added";
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(typed))) << "the dialog creates nothing";
    }
}

// The program's image filter: its name as given, its patterns without regard to case; then "*.*".
TEST_F(Modal, FiltersShowTheirNamesAndMatchEveryLetterCase)
{
    QTemporaryDir dir;
    // Four names match the image patterns in some letter case. "e.txt" and "noext" match only
    // "*.*".
    for (const char* name : {"a.bin", "b.Bin", "c.BIN", "d.sdx", "e.txt", "noext"})
        std::ofstream((dir.path() + QChar('/') + QString::fromLatin1(name)).toStdString()) << "x";
    QStringList names, firstListing, allListing;
    // Declared before `images` and outside its callback, so the second answerer outlives that
    // callback and keeps polling after `images` has stopped.
    std::unique_ptr<Answerer<QFileDialog>> everything;
    Answerer<QFileDialog> images(
        [&](QFileDialog* d) {
            names = ShownFilterNames(d);
            firstListing = ListedFiles(d);
            // Switches to the second filter, "*.*"; the nested answerer then waits until the
            // listing has all six files before reading it.
            d->selectNameFilter(d->nameFilters().value(1));
            everything = std::make_unique<Answerer<QFileDialog>>(
                [&](QFileDialog* shown) {
                    allListing = ListedFiles(shown);
                    static_cast<QDialog*>(shown)->reject();
                },
                [](QFileDialog* shown) { return ListedFiles(shown).size() == 6; });
        },
        [](QFileDialog* d) { return ListedFiles(d).size() >= 4; });
    char file[261] = {};
    std::strcpy(file, (dir.path() + QStringLiteral("/a.bin")).toUtf8().constData());
    // The filter's name is written in upper case and its pattern in lower case. The four expected
    // matches show that upper-case names still match.
    int result = OpenFileFromWorker(dlg, "*.BIN;*.SDX;*.JPG;*.MEM;*.DAT\0*.bin;*.sdx;*.jpg;*.mem;*.dat\0*.*\0*.*\0",
                                    file, 0);
    // The nested answerer rejects the dialog, so the call yields FALSE.
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(names, (QStringList{QStringLiteral("*.BIN;*.SDX;*.JPG;*.MEM;*.DAT"), QStringLiteral("*.*")}));
    EXPECT_EQ(firstListing, (QStringList{QStringLiteral("a.bin"), QStringLiteral("b.Bin"), QStringLiteral("c.BIN"),
                                         QStringLiteral("d.sdx")}));
    EXPECT_EQ(allListing.size(), 6) << "*.* takes names without a dot too";
}

TEST_F(Modal, ClipboardHoldsOemTextAsTheDesktopsText)
{
    // Placed on the clipboard in CF_OEMTEXT; Qt's clipboard text must read it as the expected
    // desktop string.
    const char oem[] = "caf\x82 \xB0";
    ASSERT_TRUE(OpenClipboard(dlg));
    EmptyClipboard();
    // sizeof includes the terminating zero, so the copied bytes are a complete C string.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof oem);
    std::memcpy(GlobalLock(h), oem, sizeof oem);
    GlobalUnlock(h);
    EXPECT_NE(SetClipboardData(CF_OEMTEXT, h), nullptr);
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("café ░"));

    // The other direction: text set through Qt must be offered to the program as CF_OEMTEXT bytes.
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
