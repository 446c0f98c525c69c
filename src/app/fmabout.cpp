/*
 * Fills the about dialog from the installation's settings and hands its two links to the desktop.
 * The constructor reads the web and e-mail texts once, so a changed setting shows only in a newly
 * built dialog. A left-button release on a link label arrives in eventFilter, which starts
 * openWebSite or sendMail. Both build a URL, where an empty one means there is nothing to open,
 * and pass it to open, which launches it or reports the failure.
 */
#include "app/fmabout.h"
#include "ui_fmabout.h"

#include "widgets/msgfm.h"
#include "widgets/programicon.h"
#include "base/installsettings.h"
#include "base/messenger.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QShowEvent>
#include <QStyle>

using namespace Qt::StringLiterals;

TFmAbout::TFmAbout(Messenger &messenger, const InstallSettings &settings, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFmAbout>())
    , m_messenger(messenger)
    , m_webSite(settings.value(u"About/WebSite"_s, defaultWebSite()).toString().trimmed())
    , m_email(settings.value(u"About/Email"_s, defaultEmail()).toString().trimmed())
{
    ui->setupUi(this);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // The maker's panel: logo, name and contact lines are settings too.
    const QString logoFile = settings.value(u"About/Logo"_s).toString().trimmed();
    // A missing setting and a file that does not load both end in the program's own logo. A loaded
    // picture keeps its proportions, so 200x100 becomes 96x48.
    QPixmap logo;
    if (!logoFile.isEmpty() && logo.load(logoFile))
        logo = logo.scaled(QSize(96, 96), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        logo = ProgramLogo(96);
    ui->LogoImage->setPixmap(logo);
    ui->MakerLabel->setText(settings.value(u"About/Maker"_s, defaultMaker()).toString().trimmed());
    ui->MakerLabel->setVisible(!ui->MakerLabel->text().isEmpty());
    // Lines of the contact text are separated by "|" in the settings file.
    const QString contact = settings.value(u"About/Contact"_s).toString().trimmed();
    ui->ContactLabel->setText(contact.split(u'|').join(u'\n'));
    ui->ContactLabel->setVisible(!contact.isEmpty());

    ui->WebSiteLabel->setText(m_webSite);
    ui->EmailLabel->setText(m_email);
    for (QLabel *link : {ui->WebSiteLabel, ui->EmailLabel}) {
        QFont font = link->font();
        font.setUnderline(true);
        link->setFont(font);
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
        link->setPalette(palette);
        link->setTextFormat(Qt::PlainText);
        link->installEventFilter(this);
    }
}

// Defined here because unique_ptr can only delete Ui::TFmAbout where that type is complete.
TFmAbout::~TFmAbout() = default;

QString TFmAbout::defaultWebSite()
{
    return u"https://www.example.com"_s;
}

QString TFmAbout::defaultMaker()
{
    return u"شركت سورنك"_s;
}

QString TFmAbout::defaultEmail()
{
    return u"info@example.com"_s;
}

QUrl TFmAbout::webSiteUrl() const
{
    // The address comes from a settings file: open web pages only, never a
    // local file or a program.
    const QUrl url = QUrl::fromUserInput(m_webSite);
    // A bare "example.com" becomes an http address and passes, while an absolute file path gets
    // the scheme "file" and yields the empty URL.
    if (!url.isValid() || (url.scheme() != "http"_L1 && url.scheme() != "https"_L1))
        return {};
    return url;
}

QUrl TFmAbout::mailUrl() const
{
    if (m_email.isEmpty())
        return {};
    const QString link = u"mailto:"_s + QString::fromLatin1(QUrl::toPercentEncoding(m_email, "@"))
                         + u"?subject=Suggestion&body="_s;
    return QUrl(link, QUrl::StrictMode);
}

void TFmAbout::openWebSite()
{
    open(webSiteUrl());
}

void TFmAbout::sendMail()
{
    open(mailUrl());
}

void TFmAbout::open(const QUrl &url)
{
    if (url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url))
        return;
    m_messenger.showMsg(QString(), u"Auto method faild."_s, Msg::Information);
}

bool TFmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->WebSiteLabel) {
            openWebSite();
            return true;
        }
        if (watched == ui->EmailLabel) {
            sendMail();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on a restore, and must not
    // move a dialog the user has placed.
    if (!event->spontaneous())
        MsgBox::centreOnScreen(this);
}
