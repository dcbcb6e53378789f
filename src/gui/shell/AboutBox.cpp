/*
 * Builds a fixed-size about dialog with every widget placed at an absolute position: an icon, the
 * application title in a larger bold font, the version line, a two-line separator and two buttons.
 * 确定 closes the box, which destroys itself on close. 系统信息 walks a fixed list of desktop
 * information programs and starts the first one that is found and launches detached. When none
 * starts, it tells the user through UserDialogs.
 */
#include "shell/AboutBox.h"

#include "common/Twips.h"
#include "shared/UserDialogs.h"

#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>

namespace
{
// System information programs a Linux desktop may have, most informative first.
const QStringList kSystemInfoPrograms{QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"),
                                      QStringLiteral("gnome-system-monitor"),
                                      QStringLiteral("xfce4-taskmanager")};

// Draws a horizontal rule as a filled frame. autoFillBackground makes the palette's Window colour
// paint the whole frame, so only the colour and height passed in show. The top goes through
// twipsToPixels like the other positions, but the height is taken as pixels as it stands.
QFrame* makeLine(QWidget* parent, int top, const QColor& colour, int height)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(twipsToPixels(225), twipsToPixels(top), twipsToPixels(5280), height);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}
} // namespace

AboutBox::AboutBox(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("frmAbout"));
    // Each close destroys the box, so showing it again after a close needs a newly constructed
    // one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于 ") + applicationTitle());
    setFixedSize(twipsToPixels(5730), twipsToPixels(3555));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    icon->move(twipsToPixels(240), twipsToPixels(240));
    icon->adjustSize();

    auto* title = new QLabel(applicationTitle(), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->move(twipsToPixels(1050), twipsToPixels(240));
    title->adjustSize();

    auto* version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->move(twipsToPixels(1050), twipsToPixels(780));
    version->adjustSize();

    // A grey one-pixel line with a white two-pixel line just below it gives a sunken separator.
    makeLine(this, 2445, QColor(0x80, 0x80, 0x80), 1);
    makeLine(this, 2460, Qt::white, 2);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, 确定 is pressed by Enter.
    ok->setDefault(true);
    ok->setGeometry(twipsToPixels(4245), twipsToPixels(2625), twipsToPixels(1260), twipsToPixels(345));
    connect(ok, &QPushButton::clicked, this, &QDialog::close); // Escape closes a QDialog too

    auto* sysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    sysInfo->setGeometry(twipsToPixels(4260), twipsToPixels(3075), twipsToPixels(1245), twipsToPixels(345));
    // Not auto-default, so giving this button the focus does not take Enter away from 确定.
    sysInfo->setAutoDefault(false);
    connect(sysInfo, &QPushButton::clicked, this, &AboutBox::startSystemInfo);
}

QString AboutBox::versionText()
{
    // Each arg fills the lowest-numbered placeholder still open, so the three build values land in
    // order; for example 2, 1 and 0 give 版本 2.1.0.
    return QStringLiteral("版本 %1.%2.%3")
        .arg(ECHO_VERSION_MAJOR)
        .arg(ECHO_VERSION_MINOR)
        .arg(ECHO_VERSION_PATCH);
}

void AboutBox::startSystemInfo()
{
    // A program that is found on the path but fails to start does not end the search: the next one
    // in the list is tried.
    for (const QString& program : kSystemInfoPrograms) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty() && QProcess::startDetached(path, {}))
            return;
    }
    // Reached only when no listed program was found, or when every one that was found failed to
    // start.
    m_dialogs.inform(QStringLiteral("此时系统信息无效"));
}
