#include "platform/view/qt/qt_modal.h"

#include "platform/view/qt/qt_text.h"
#include "win32/user.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace platform::view::qt {
namespace {

constexpr UINT kAbortRetryIgnore = 2;
constexpr UINT kYesNoCancel = 3;
constexpr UINT kRetryCancel = 5;
constexpr UINT kDefaultButtonMask = 0xF00;

struct Answer {
    QMessageBox::StandardButton button;
    int id;
};

std::vector<Answer> AnswersFor(UINT type)
{
    using B = QMessageBox;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case kAbortRetryIgnore: return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case kYesNoCancel: return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO: return {{B::Yes, IDYES}, {B::No, IDNO}};
    case kRetryCancel: return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    default: return {{B::Ok, IDOK}};
    }
}

QMessageBox::Icon IconFor(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A box or dialog stands above its owner; the layer keeps the owner's window from taking input meanwhile, and
// nothing else. Qt's modality to the owner would block the owner's own owners too (the main window under a
// console's file dialog). Without an owner it is modal to the whole application.
void SetOwnedModality(QDialog* dialog, QWidget* owner)
{
    dialog->setWindowModality(owner ? Qt::NonModal : Qt::ApplicationModal);
}

} // namespace

QMessageBox* OpenMessageBox(QWidget* owner, const MessageBoxRequest& request, std::function<void(int)> done)
{
    auto* box = new QMessageBox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(FromLayerText(request.caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(FromLayerLines(request.text));
    box->setIcon(IconFor(request.type));
    auto answers = AnswersFor(request.type);
    std::size_t preferred = std::min<std::size_t>((request.type & kDefaultButtonMask) >> 8, answers.size() - 1);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        QPushButton* b = box->addButton(answers[i].button);
        if (i == preferred)
            box->setDefaultButton(b);
    }
    SetOwnedModality(box, owner);
    QObject::connect(box, &QMessageBox::finished, box, [box, answers, done = std::move(done)] {
        // Closed without a button (Esc, the close box): Cancel or No where there is one, else the first answer.
        int result = answers.back().id;
        if (answers.size() == 1 || answers.back().id == IDIGNORE)
            result = answers.front().id;
        for (const Answer& a : answers)
            if (box->clickedButton() && box->standardButton(box->clickedButton()) == a.button)
                result = a.id;
        done(result);
    });
    box->show();
    return box;
}

QFileDialog* OpenFileDialog(QWidget* owner, const FileDialogRequest& request,
                            std::function<void(bool chosen, const std::string& path)> done)
{
    auto* dialog = new QFileDialog(owner, FromLayerText(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: a desktop's open dialog insists on an existing file and shows filters its own way.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Without the flag a new name is taken as typed, with no extension added.
    dialog->setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Each filter shows its name as the program gives it; the patterns behind it stay out of sight.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters = NameFilters(request.filters);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        int index = std::clamp(request.filterIndex - 1, 0, static_cast<int>(filters.size()) - 1);
        dialog->selectNameFilter(filters[index]);
    }
    QString dir = QFile::decodeName(request.initialDir.c_str());
    QString file = QFile::decodeName(request.initialFile.c_str());
    QFileInfo info(file);
    if (!file.isEmpty() && info.isAbsolute()) {
        dialog->setDirectory(info.absolutePath());
    } else if (!dir.isEmpty()) {
        dialog->setDirectory(dir);
    }
    if (!file.isEmpty())
        dialog->selectFile(info.fileName());
    SetOwnedModality(dialog, owner);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(true, QFile::encodeName(chosen.front()).toStdString());
        else
            done(false, std::string());
    });
    // Shown, not opened: open() would make it modal to its owner's whole chain of windows.
    dialog->show();
    return dialog;
}

QStringList NameFilters(const std::vector<std::pair<std::string, std::string>>& filters)
{
    QStringList out;
    for (const auto& [text, patterns] : filters) {
        QStringList qtPatterns;
        for (QString p : FromLayerText(patterns).split(QChar(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QStringLiteral("*.*"))
                p = QStringLiteral("*");
            // Names match without regard to case: each letter stands for both of its cases.
            QString anyCase;
            for (QChar c : p)
                anyCase += c.isLetter() && c.toLower() != c.toUpper()
                               ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper())
                               : QString(c);
            if (!anyCase.isEmpty() && !qtPatterns.contains(anyCase))
                qtPatterns << anyCase;
        }
        out << FromLayerText(text) + QStringLiteral(" (") + qtPatterns.join(QChar(' ')) + QStringLiteral(")");
    }
    return out;
}

} // namespace platform::view::qt
