/*
 * Builds the about box at fixed positions and fills it from its own copy of the display settings.
 * The constructor creates the widgets with the built-in logo in place; showEvent then runs
 * FormShow, which sets the texts at each showing and tries the logo file until it has loaded once.
 * Two labels react to clicks: one opens the home page through OpenExternalUrl, the other runs the
 * query console modally.
 */
#include "shell/UAboutBox.h"

#include "shell/Pictures.h"
#include "shell/ScreenRegistry.h"
#include "shell/ShellHooks.h"
#include "shell/UQuery.h"

#include <QFile>
#include <QFrame>
#include <QImageReader>
#include <QMouseEvent>
#include <QPushButton>

namespace pw {

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The label keeps receiving the mouse while the button is held, so the release can lie outside
    // it. Dragging off the label before letting go thus cancels the click, as on a push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

TAboutBox::TAboutBox(const pw::DisplaySettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于"));
    // This replaces the whole set of flags, so the title bar offers a close button but none to
    // minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(400, 309);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);

    m_Image1 = new QLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setAttribute(Qt::WA_TranslucentBackground);
    m_Image1->move(12, 12);
    m_Image1->setPixmap(pw::BuiltInLogo());
    m_Image1->adjustSize();

    QFont bold = f;
    bold.setBold(true);
    // A QFont holds either a point or a pixel size; this call overrides the 9 points copied from
    // f.
    bold.setPixelSize(19);
    m_softCaption = new QLabel(this);
    m_softCaption->setObjectName(QStringLiteral("softCaption"));
    m_softCaption->setFont(bold);
    m_softCaption->setGeometry(110, 20, 280, 28);
    m_Version = new QLabel(this);
    m_Version->setObjectName(QStringLiteral("Version"));
    m_Version->setFont(bold);
    m_Version->setGeometry(110, 54, 280, 28);

    m_Label1 = new QLabel(QStringLiteral("主页:"), this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setGeometry(110, 100, 40, 20);
    m_LUrl = new ClickableLabel(this);
    m_LUrl->setObjectName(QStringLiteral("LUrl"));
    m_LUrl->setCursor(Qt::PointingHandCursor);
    m_LUrl->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    m_LUrl->setGeometry(150, 100, 240, 20);
    connect(m_LUrl, &ClickableLabel::clicked, this, &TAboutBox::LUrlClick);
    m_LWrite = new QLabel(this);
    m_LWrite->setObjectName(QStringLiteral("LWrite"));
    m_LWrite->setGeometry(110, 128, 280, 20);

    m_Bevel1 = new QFrame(this);
    m_Bevel1->setObjectName(QStringLiteral("Bevel1"));
    m_Bevel1->setFrameShape(QFrame::HLine);
    m_Bevel1->setFrameShadow(QFrame::Sunken);
    m_Bevel1->setGeometry(10, 170, 380, 4);

    m_Label5 = new QLabel(QStringLiteral("警告：本软件受著作权法和国际公约保护。"), this);
    m_Label5->setObjectName(QStringLiteral("Label5"));
    m_Label5->setGeometry(12, 182, 376, 18);
    m_Label6 = new ClickableLabel(QStringLiteral("未经授权擅自复制或传播本程序的全部或部分，"), this);
    m_Label6->setObjectName(QStringLiteral("Label6"));
    m_Label6->setGeometry(12, 202, 376, 18);
    connect(m_Label6, &ClickableLabel::clicked, this, &TAboutBox::Label6Click);
    m_Label9 = new QLabel(QStringLiteral("将依法追究民事和刑事责任。"), this);
    m_Label9->setObjectName(QStringLiteral("Label9"));
    m_Label9->setGeometry(12, 222, 376, 18);

    m_Button1 = new QPushButton(QStringLiteral("确定"), this);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setDefault(true);
    m_Button1->setGeometry(160, 262, 80, 26);
    connect(m_Button1, &QPushButton::clicked, this, &TAboutBox::Button1Click);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TAboutBox::FormShow()
{
    m_softCaption->setText(m_settings.softwareName);
    m_Version->setText(VersionText());
    m_LUrl->setText(m_settings.homePage);
    m_LWrite->setText(m_settings.author);
    // A logo once shown is not read again. While the file is missing or unusable each showing
    // tries anew, so one added later appears the next time the box opens.
    if (!m_logoFromFile && QFile::exists(m_settings.logoPath)) {
        // A file that is not a picture (or too large to be a logo) leaves the built-in one.
        QImageReader reader(m_settings.logoPath);
        // The size is asked before the pixels are decoded, so an oversized picture costs no memory
        // for its image: 5000 x 100 is turned down, 4096 x 4096 still accepted. A format that
        // cannot tell its size in advance gives an invalid one and is turned down too.
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= 4096 && size.height() <= 4096) {
            const QImage image = reader.read();
            if (!image.isNull()) {
                m_Image1->setPixmap(QPixmap::fromImage(image));
                // No layout manages the label, so it has to take on the new picture's size itself.
                m_Image1->adjustSize();
                m_logoFromFile = true;
            }
        }
    }
}

void TAboutBox::LUrlClick()
{
    // An address that ExternalUrl turns down, such as an empty one, makes the click do nothing.
    pw::OpenExternalUrl(m_LUrl->text());
}

void TAboutBox::Label6Click()
{
    // The cast also gives nullptr for a missing dialog, so both cases lead to the local console
    // below.
    if (auto* console = qobject_cast<QDialog*>(pw::LongLivedDialog(QStringLiteral("TFQuery")))) {
        console->exec();
        return;
    }
    // No long-lived console (a box made on its own): one for this showing.
    TFQuery console(this);
    console.exec();
}

void TAboutBox::Button1Click()
{
    accept();
}

}  // namespace pw
