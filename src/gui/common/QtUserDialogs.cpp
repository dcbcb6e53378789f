/*
 * Implements UserDialogs with modal Qt dialogs, each parented to the application's active window
 * and run with exec(). The helpers in the anonymous namespace translate the program's answer, icon
 * and button enums into QMessageBox values, and message maps the pressed button back. File
 * requests go through ChineseFileDialog and return an empty string on cancel. Text and font
 * requests return nullopt on cancel, and setupPrinter reports whether the print dialog was
 * accepted.
 */
#include "QtUserDialogs.h"

#include "common/ChineseFileDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace
{
QWidget* parentWidget()
{
    // This is null when no window of the application is active, and the dialog then has no parent.
    return QApplication::activeWindow();
}

QMessageBox::StandardButton toButton(UserDialogs::Answer answer)
{
    switch (answer) {
    case UserDialogs::Answer::Ok:
        return QMessageBox::Ok;
    case UserDialogs::Answer::Cancel:
        return QMessageBox::Cancel;
    case UserDialogs::Answer::Yes:
        return QMessageBox::Yes;
    case UserDialogs::Answer::No:
        return QMessageBox::No;
    }
    // This fallback after the switch covers values outside the enum.
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(UserDialogs::Icon icon)
{
    switch (icon) {
    case UserDialogs::Icon::None:
        return QMessageBox::NoIcon;
    case UserDialogs::Icon::Information:
        return QMessageBox::Information;
    case UserDialogs::Icon::Warning:
        return QMessageBox::Warning;
    case UserDialogs::Icon::Critical:
        return QMessageBox::Critical;
    case UserDialogs::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toButtons(UserDialogs::Buttons buttons)
{
    switch (buttons) {
    case UserDialogs::Buttons::Ok:
        return QMessageBox::Ok;
    case UserDialogs::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case UserDialogs::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case UserDialogs::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}
} // namespace

UserDialogs::Answer QtUserDialogs::message(const Message& message)
{
    // A lone carriage return separates lines in the program's message texts.
    QString text = message.text;
    // For example, "a\rb" becomes "a\nb", which QMessageBox shows on two lines.
    text.replace(QChar(13), QChar(10));
    QMessageBox box(toIcon(message.icon), message.title, text, toButtons(message.buttons), parentWidget());
    // The default answer should be one of the buttons the box shows.
    box.setDefaultButton(toButton(message.defaultAnswer));
    // exec() returns the standard button that closed the box.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // Ok, or any other way of closing the box, counts as Ok when the box offers Ok, and as
        // Cancel otherwise.
        return message.buttons == Buttons::Ok || message.buttons == Buttons::OkCancel ? Answer::Ok
                                                                                      : Answer::Cancel;
    }
}

std::optional<QString> QtUserDialogs::inputText(const TextRequest& request)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parentWidget(), request.title, request.prompt,
                                               QLineEdit::Normal, request.initialText, &ok);
    // nullopt on cancel keeps a cancelled request apart from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtUserDialogs::openFileName(const FileRequest& request)
{
    ChineseFileDialog dialog(parentWidget(), request.title, request.startPath, request.filter);
    // Only a file that already exists can be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // An empty selectedFilter leaves the dialog's first filter in place.
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    dialog.exec();
    return dialog.chosenFile();
}

QString QtUserDialogs::saveFileName(const FileRequest& request)
{
    ChineseFileDialog dialog(parentWidget(), request.title, request.startPath, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The program itself decides what to do with an existing file, so the dialog does not ask.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.exec();
    return dialog.chosenFile();
}

QString QtUserDialogs::existingFolder(const FileRequest& request)
{
    ChineseFileDialog dialog(parentWidget(), request.title, request.startPath, QString());
    dialog.setFileMode(QFileDialog::Directory);
    // Only folders are listed.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.exec();
    return dialog.chosenFile();
}

std::optional<QFont> QtUserDialogs::chooseFont(const QFont& initial)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parentWidget());
    // nullopt means the user cancelled, and the caller's font stays as it was.
    if (!ok)
        return std::nullopt;
    return font;
}

bool QtUserDialogs::setupPrinter(QPrinter& printer)
{
    // Choosing the printer (or "print to file", a PDF) and its paper; nothing is printed here.
    QPrintDialog dialog(&printer, parentWidget());
    dialog.setWindowTitle(QStringLiteral("打印设置"));
    // These options allow printing to a PDF file and show the paper-size choice.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // QPrintDialog offers no access to its buttons: its button box is found among its children.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(QStringLiteral("确定"));
    // Only an accepted dialog leaves its choices in `printer` for the caller to use.
    return dialog.exec() == QDialog::Accepted;
}
