#pragma once

#include <QDialog>
#include <QUrl>

#include <memory>

class InstallSettings;
class Messenger;

namespace Ui {
class TFmAbout;
}

// The about window. The maker's panel comes from settings of the
// installation: "About/Logo" (an image file; the program's logo without it),
// "About/Maker", "About/Contact" (lines separated by "|"), "About/WebSite"
// and "About/Email". Clicking the web site or the e-mail label hands it to the
// desktop, and a refusal is reported through the messenger.
class TFmAbout : public QDialog
{
    Q_OBJECT

public:
    TFmAbout(Messenger &messenger, const InstallSettings &settings, QWidget *parent);
    ~TFmAbout() override;

    // Empty when the setting is not an http or https address.
    QUrl webSiteUrl() const;
    // "mailto:" + the address + "?subject=Suggestion&body="; empty when there is no address.
    QUrl mailUrl() const;

    static QString defaultMaker();
    static QString defaultWebSite();
    static QString defaultEmail();

public slots:
    void openWebSite();
    void sendMail();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void open(const QUrl &url);

    std::unique_ptr<Ui::TFmAbout> ui;
    Messenger &m_messenger;
    QString m_webSite;
    QString m_email;
};
