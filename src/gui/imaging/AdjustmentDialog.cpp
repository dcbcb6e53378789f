/*
 * Builds the "图片属性" tool window with three pages (colour balance, brightness and contrast,
 * decolouring) and applies the settings of the page on show to the working copy that the follower
 * holds. A successful apply hands the adjusted picture out through pictureAdjusted and enables
 * "另存为新图片"; that button writes the picture into the image folder and announces the new path
 * through savedAsNewPicture. Every `changed` signal of the working copy rewrites the channel texts
 * and the averages and disables that button again. The constructor asks the follower for a refresh
 * once, after the connection is in place, and closing the dialog clears the working copy.
 */
#include "imaging/AdjustmentDialog.h"

#include "common/Twips.h"
#include "imaging/NewPictureFile.h"
#include "imaging/WorkingCopyFollower.h"
#include "shared/Clock.h"
#include "shared/Fonts.h"
#include "shared/Session.h"
#include "shared/TextRules.h"
#include "shared/UserDialogs.h"
#include "store/SettingsKeys.h"
#include "store/SettingsStore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{
// The order of the tabs added in the constructor; apply switches on the current tab index, so the
// tabs must stay in this order.
enum Page { ColourPage, BrightnessPage, GreyPage };

// The label is handed to a layout by the caller, and that layout's widget becomes its parent.
QLabel* namedLabel(const QString& name, const QString& caption)
{
    auto* label = new QLabel(caption);
    label->setObjectName(name);
    return label;
}

// A bar for a brightness or contrast value, with the label that shows it.
QScrollBar* valueBar(const QString& name, QLabel* shownIn)
{
    auto* bar = new QScrollBar(Qt::Horizontal);
    bar->setObjectName(name);
    // The range is symmetric around 0, from -AdjustmentLimit to +AdjustmentLimit, and page step
    // equals single step, so a click on the trough also moves the bar by one.
    bar->setRange(-AdjustmentLimit, AdjustmentLimit);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(0);
    // Set by hand: setValue(0) on a bar that already stands at 0 emits no valueChanged, so the
    // connection below would never write the first "0".
    shownIn->setText(QStringLiteral("0"));
    shownIn->setMinimumWidth(twipsToPixels(480));
    QObject::connect(bar, &QScrollBar::valueChanged, shownIn,
                     [shownIn](int value) { shownIn->setText(QString::number(value)); });
    return bar;
}

} // namespace

AdjustmentDialog::AdjustmentDialog(Session& session, WorkingCopyFollower& follower, QWidget* parent)
    // A tool window (no task bar entry) that stays above every window, not only the
    // image window that opened it.
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_session(session), m_follower(follower)
{
    setObjectName(QStringLiteral("FrmPicTools"));
    setWindowTitle(QStringLiteral("图片属性"));
    // Closing deletes the dialog once closeEvent has cleared the working copy.
    setAttribute(Qt::WA_DeleteOnClose);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("SSTab1"));
    m_pages->addTab(buildColourPage(), QStringLiteral("色彩平衡"));
    m_pages->addTab(buildBrightnessPage(), QStringLiteral("亮度/对比度"));
    m_pages->addTab(buildGreyPage(), QStringLiteral("去色"));

    // The lock and the buttons stand below the pages and serve every page.
    m_lock = new QCheckBox(QStringLiteral("调整亮度"));
    m_lock->setObjectName(QStringLiteral("ChkBright"));
    auto* apply = new QPushButton(QStringLiteral("确\u3000定(&Y)"));
    apply->setObjectName(QStringLiteral("CmdYes"));
    auto* close = new QPushButton(QStringLiteral("关\u3000闭(&Q)"));
    close->setObjectName(QStringLiteral("CmdNo"));
    m_saveAsNew = new QPushButton(QStringLiteral("另存为新图片"));
    m_saveAsNew->setObjectName(QStringLiteral("CmdSaveAsNew"));
    m_saveAsNew->setToolTip(
        QStringLiteral("把调整后的图片另存为图像文件夹中的新图片，报告改用新图片；原图片不变"));
    m_saveAsNew->setEnabled(false); // nothing adjusted yet
    // None of the three buttons becomes a default button that Enter would press.
    for (QPushButton* button : {apply, close, m_saveAsNew})
        button->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, &AdjustmentDialog::apply);
    // Goes through closeEvent, which clears the working copy before the widget is deleted.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_saveAsNew, &QPushButton::clicked, this, &AdjustmentDialog::keepAsNewPicture);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_lock);
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);
    buttons->addWidget(m_saveAsNew);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);

    // The twip size is only a starting point; it grows to the size hint, so the controls of the
    // largest page always fit.
    resize(QSize(twipsToPixels(5610), twipsToPixels(3285)).expandedTo(sizeHint()));
    move(twipsToPixels(6195), twipsToPixels(5220));

    WorkingCopy& copy = m_follower.copy();
    // Connected before the refresh below, so a change that the refresh signals already fills the
    // texts and the averages.
    connect(&copy, &WorkingCopy::changed, this, [this] {
        syncChannelTexts();
        showMeans();
        m_saveAsNew->setEnabled(false); // the view shows the slot's picture again
    });
    m_follower.refreshWorkingCopy();
}

QWidget* AdjustmentDialog::buildColourPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // "-" and "+" above the two ends of the sliders.
    QFont endFont(Fonts::songName());
    endFont.setPointSizeF(15.75);
    QLabel* minus = namedLabel(QStringLiteral("Label4"), QStringLiteral("-"));
    QLabel* plus = namedLabel(QStringLiteral("Label5"), QStringLiteral("+"));
    minus->setFont(endFont);
    plus->setFont(endFont);
    auto* ends = new QHBoxLayout;
    ends->addWidget(minus);
    ends->addStretch();
    ends->addWidget(plus);
    grid->addLayout(ends, 0, 1);

    // Index 0, 1 and 2 mean red, green and blue everywhere, matching m_channelSliders and the
    // argument order of applyColourBalance.
    const std::array channelNames{QStringLiteral("红"), QStringLiteral("绿"), QStringLiteral("蓝")};
    const std::array sliderNames{QStringLiteral("RedAdd"), QStringLiteral("GreenAdd"),
                                 QStringLiteral("BlueAdd")};
    for (int channel = 0; channel < 3; ++channel) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(sliderNames[channel]);
        slider->setRange(-AdjustmentLimit, AdjustmentLimit);
        slider->setSingleStep(1);
        slider->setPageStep(5);
        slider->setValue(0);
        // Two thirds of 4230 twips, so the row still fits beside its caption and text box.
        slider->setMinimumWidth(twipsToPixels(4230) * 2 / 3);
        auto* text = new QLineEdit(QStringLiteral("0"));
        text->setObjectName(QStringLiteral("Text%1").arg(channel + 1));
        text->setMaximumWidth(twipsToPixels(720));
        m_channelSliders[channel] = slider;
        m_channelTexts[channel] = text;
        grid->addWidget(namedLabel(QStringLiteral("Label%1").arg(channel + 1), channelNames[channel]),
                        channel + 1, 0);
        grid->addWidget(slider, channel + 1, 1);
        grid->addWidget(text, channel + 1, 2);
        // Any slider move, whether dragged or set from a text, passes through syncChannelTexts,
        // which also applies the lock.
        connect(slider, &QSlider::valueChanged, this, &AdjustmentDialog::syncChannelTexts);
        connect(text, &QLineEdit::textEdited, this, [this, slider, text](const QString& typed) {
            // Marks this box as the one being typed in, so that syncChannelTexts, reached through
            // valueChanged, can leave the half-typed text alone; the mark is cleared at once. If
            // the parsed value equals the slider's, setValue emits nothing and the text stays as
            // typed.
            m_typedText = text;
            slider->setValue(adjustmentFromText(typed));
            m_typedText = nullptr;
        });
        // What was left typed ("-12.5", "0150") shows as the slider's value.
        connect(text, &QLineEdit::editingFinished, this, &AdjustmentDialog::syncChannelTexts);
    }
    // Only the slider column takes the extra width.
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* AdjustmentDialog::buildBrightnessPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    QLabel* brightnessValue = namedLabel(QStringLiteral("Label8"), QString());
    QLabel* contrastValue = namedLabel(QStringLiteral("Label9"), QString());
    // valueBar writes "0" into each value label and keeps the label following its bar.
    m_brightness = valueBar(QStringLiteral("HScrollBright"), brightnessValue);
    m_contrast = valueBar(QStringLiteral("HScrollDuibi"), contrastValue);
    grid->addWidget(namedLabel(QStringLiteral("Label6"), QStringLiteral("亮度")), 0, 0);
    grid->addWidget(m_brightness, 0, 1);
    grid->addWidget(brightnessValue, 0, 2);
    grid->addWidget(namedLabel(QStringLiteral("Label7"), QStringLiteral("对比度")), 1, 0);
    grid->addWidget(m_contrast, 1, 1);
    grid->addWidget(contrastValue, 1, 2);

    // The picture's average colour, the pivot of the contrast: shown, never typed.
    auto* means = new QHBoxLayout;
    means->addWidget(new QLabel(QStringLiteral("平均值（红、绿、蓝）")));
    for (int channel = 0; channel < 3; ++channel) {
        auto* text = new QLineEdit(QStringLiteral("0"));
        // Text4 to Text6, continuing the names Text1 to Text3 of the colour page.
        text->setObjectName(QStringLiteral("Text%1").arg(channel + 4));
        text->setReadOnly(true);
        text->setMaximumWidth(twipsToPixels(720));
        m_meanTexts[channel] = text;
        means->addWidget(text);
    }
    means->addStretch();
    // The row of averages spans all three grid columns under the two bars.
    grid->addLayout(means, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* AdjustmentDialog::buildGreyPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    const std::array captions{QStringLiteral("标准"), QStringLiteral("灰度"), QStringLiteral("黑白二值")};
    for (int option = 0; option < 3; ++option) {
        auto* button = new QRadioButton(captions[option]);
        button->setObjectName(QStringLiteral("Option%1").arg(option + 1));
        // Index 0 means Standard, 1 Grey and 2 BlackAndWhite, the order greyStyle reads them in.
        m_greyOptions[option] = button;
        column->addWidget(button);
    }
    m_greyOptions[0]->setChecked(true);
    auto* hint = new QLabel(QStringLiteral("“标准”和“灰度”取红、绿、蓝三色的平均值；\n"
                                           "“黑白二值”把比整幅图片平均颜色亮的点变白，其余变黑。"));
    hint->setEnabled(false); // drawn in the muted colour of an explanation
    column->addStretch();
    column->addWidget(hint);
    return page;
}

void AdjustmentDialog::syncChannelTexts()
{
    // With the lock on, green and blue take red's value whichever slider moved: with red at 10,
    // dragging green to 30 snaps it back to 10. Each setValue that changes a value re-enters this
    // method, which then finds the values equal and changes nothing more. The checkbox has no
    // connection of its own; it takes effect at the next slider or text change.
    if (m_lock->isChecked()) {
        const int red = m_channelSliders[0]->value();
        m_channelSliders[1]->setValue(red);
        m_channelSliders[2]->setValue(red);
    }
    for (int channel = 0; channel < 3; ++channel) {
        QLineEdit* text = m_channelTexts[channel];
        const int value = m_channelSliders[channel]->value();
        // The text being typed stays while it stands for the value ("-" on the way to
        // "-35" stands for 0); a clamped or snapped-back value replaces it.
        if (text == m_typedText && TextRules::roundHalfEven(TextRules::leadingNumber(text->text())) == value)
            continue;
        // Written only when different, so a text that already matches is not reset, and neither is
        // its cursor.
        if (text->text() != QString::number(value))
            text->setText(QString::number(value));
    }
}

void AdjustmentDialog::showMeans()
{
    // The averages come from the working copy, and this runs on each of its changes, so they
    // follow the picture in hand.
    const ChannelMeans& means = m_follower.copy().means();
    const std::array values{means.red, means.green, means.blue};
    for (int channel = 0; channel < 3; ++channel)
        m_meanTexts[channel]->setText(QString::number(values[channel]));
}

GreyStyle AdjustmentDialog::greyStyle() const
{
    // Standard is what is left when neither of the other two options is checked.
    if (m_greyOptions[1]->isChecked())
        return GreyStyle::Grey;
    if (m_greyOptions[2]->isChecked())
        return GreyStyle::BlackAndWhite;
    return GreyStyle::Standard;
}

void AdjustmentDialog::apply()
{
    WorkingCopy& copy = m_follower.copy();
    bool applied = false;
    // Only the page on show counts; values set on the other pages are ignored by this apply.
    switch (m_pages->currentIndex()) {
    case ColourPage:
        applied = copy.applyColourBalance(m_channelSliders[0]->value(), m_channelSliders[1]->value(),
                                          m_channelSliders[2]->value());
        break;
    case BrightnessPage:
        applied = copy.applyBrightnessContrast(m_brightness->value(), m_contrast->value());
        break;
    case GreyPage:
        applied = copy.applyGrey(greyStyle());
        break;
    }
    // A false result leaves the view, the signal and the save button untouched.
    if (!applied)
        return;
    emit pictureAdjusted(copy.picture());
    // The adjusted picture can now be kept; the next change of the working copy disables the
    // button again.
    m_saveAsNew->setEnabled(true);
}

void AdjustmentDialog::keepAsNewPicture()
{
    const WorkingCopy& copy = m_follower.copy();
    // Nothing is written while the working copy holds no adjustment.
    if (!copy.isAdjusted())
        return;
    const QImage picture = copy.picture();
    // Read before saving; it is only used to name the slot in the message.
    const int slot = m_session.selectedSlot;
    // The new file goes into the configured image folder, with the current time passed for its
    // naming.
    const Result<QString> saved = saveAsNewPicture(
        picture, m_session.settings().read(SettingsKeys::ImageFolder), m_session.clock().now());
    // On failure the slot keeps its file and only the error is shown.
    if (!saved) {
        m_session.dialogs().warn(saved.error());
        return;
    }
    // Announced before the message box, so the slot has taken the new file by the time the doctor
    // reads that it did.
    emit savedAsNewPicture(*saved, picture);
    m_session.dialogs().inform(
        QStringLiteral("调整后的图片已另存为新图片：\r%1\r图%2 已改用这幅图片，原来的图片文件没有改变。")
            .arg(QDir::toNativeSeparators(*saved))
            .arg(slot));
}

void AdjustmentDialog::closeEvent(QCloseEvent* event)
{
    // The working copy is freed before the close goes on; with WA_DeleteOnClose the dialog is
    // deleted afterwards.
    m_follower.copy().clear();
    QWidget::closeEvent(event);
}
