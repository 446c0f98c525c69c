/*
 * Keeps notification levels and texts in the widgets themselves, where the accessors at the end
 * read and write them, while the user list is a query over the central database. Adding or
 * removing a user changes the database first and then reruns the query, so the grid follows the
 * stored rows. Showing the dialog loads the list and closing it clears the list.
 */
#include "backup/gui/fmshowerr.h"
#include "ui_fmshowerr.h"

#include "backup/netsend.h"
#include "base/centraldm.h"
#include "base/messenger.h"
#include "widgets/fmlist.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

using namespace Qt::StringLiterals;

TFmShowErr::TFmShowErr(TCentralDm &dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFmShowErr>()), m_dm(dm), m_users(new QSqlQueryModel(this))
{
    ui->setupUi(this);
    ui->DBGrid1->setModel(m_users);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    addAction(ui->Action1);
    connect(ui->Action1, &QAction::triggered, this, &TFmShowErr::addUser);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFmShowErr::addUser);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFmShowErr::removeUser);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->TabButton1, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(ui->TabButton2, &QPushButton::clicked, this, [this] { showPage(1); });
    connect(ui->TabButton3, &QPushButton::clicked, this, [this] { showPage(2); });
}

TFmShowErr::~TFmShowErr() = default;

void TFmShowErr::setPageVisible(int page, bool visible)
{
    // Pages count from 1 here and map to array entries 0 and 1. Page 3 has no entry because it
    // depends on page 1. The tabs follow at the next show.
    if (page == 1 || page == 2)
        m_pageVisible[page - 1] = visible;
}

void TFmShowErr::showPage(int index)
{
    ui->PageControl1->setCurrentIndex(index);
    QPushButton *buttons[] = {ui->TabButton1, ui->TabButton2, ui->TabButton3};
    // The index must be 0 to 2, as it is used unchecked. Checking the button here keeps it in step
    // with a page chosen by code.
    buttons[index]->setChecked(true);
}

void TFmShowErr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    const bool usersPage = !m_pageVisible[0];
    ui->TabButton1->setVisible(m_pageVisible[0]);
    ui->TabButton2->setVisible(m_pageVisible[1]);
    ui->TabButton3->setVisible(usersPage);
    // Opens the first visible page: with only page 1 hidden this is index 1, with both hidden it
    // is index 2.
    showPage(m_pageVisible[0] ? 0 : m_pageVisible[1] ? 1 : 2);
    refreshUsers();
}

void TFmShowErr::refreshUsers()
{
    m_users->setQuery(NetSendList::queryText(), m_dm.CentralAdoConnection());
    if (m_users->lastError().isValid()) {
        m_dm.messenger().showMsg(u"خطا"_s, DbErrorText(m_users->lastError()), Msg::Error);
        return;
    }
    m_users->setHeaderData(1, Qt::Horizontal, u"كد كاربر"_s);
    m_users->setHeaderData(2, Qt::Horizontal, u"نام كاربر"_s);
    m_users->setHeaderData(3, Qt::Horizontal, u"نام خانوادگي كاربر"_s);
    // The hidden column stays in the model, where removeUser() reads it. Clearing the model drops
    // the header's sections, so hiding is repeated after each query.
    ui->DBGrid1->hideColumn(0);
}

void TFmShowErr::addUser()
{
    int code = 0;
    {
        // The inner block destroys the picker before the list is changed or an error is shown.
        TFmList picker(m_dm, this);
        code = picker.ListSelect(u"UserTB"_s, 0, QString(), 0);
    }
    if (code == 0)
        return;
    QSqlError error;
    if (!NetSendList::add(m_dm.CentralAdoConnection(), code, &error)) {
        m_dm.messenger().showMsg(u"خطا"_s, DbErrorText(error), Msg::Error);
        return;
    }
    refreshUsers();
}

void TFmShowErr::removeUser()
{
    const int row = ui->DBGrid1->currentIndex().row();
    // With no current row the index is invalid and its row is -1.
    if (row < 0 || row >= m_users->rowCount())
        return;
    QSqlError error;
    if (!NetSendList::remove(m_dm.CentralAdoConnection(), m_users->index(row, 0).data().toInt(),
                             m_users->index(row, 1).data().toInt(), &error)) {
        m_dm.messenger().showMsg(u"خطا"_s, DbErrorText(error), Msg::Error);
        return;
    }
    refreshUsers();
}

void TFmShowErr::done(int result)
{
    // Both accept() and reject() end in done(), so this check applies to either. An empty address
    // passes; returning early keeps the dialog open.
    const QString address = ui->EDEmail->text();
    if (!address.isEmpty() && !address.contains(u'@')) {
        m_dm.messenger().showMsg(u"خطا"_s, u"آدرس ايميل معتبر نمي باشد!"_s, Msg::Error);
        showPage(0);
        ui->EDEmail->setFocus();
        return;
    }
    m_users->clear();
    QDialog::done(result);
}

int TFmShowErr::level(const QList<QRadioButton *> &buttons)
{
    // The position in the list is the level: the third button checked gives 2, none checked gives
    // 0.
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->isChecked())
            return i;
    }
    return 0;
}

void TFmShowErr::setLevel(const QList<QRadioButton *> &buttons, int level)
{
    // Clamps to the four buttons, so 7 checks the last and -1 the first.
    buttons[qBound(0, level, 3)]->setChecked(true);
}

int TFmShowErr::emailLevel() const { return level({ui->EM1, ui->EM2, ui->EM3, ui->EM4}); }
void TFmShowErr::setEmailLevel(int l) { setLevel({ui->EM1, ui->EM2, ui->EM3, ui->EM4}, l); }
int TFmShowErr::computerLevel() const { return level({ui->NT1, ui->NT2, ui->NT3, ui->NT4}); }
void TFmShowErr::setComputerLevel(int l) { setLevel({ui->NT1, ui->NT2, ui->NT3, ui->NT4}, l); }
int TFmShowErr::usersLevel() const { return level({ui->NT11, ui->NT12, ui->NT13, ui->NT14}); }
void TFmShowErr::setUsersLevel(int l) { setLevel({ui->NT11, ui->NT12, ui->NT13, ui->NT14}, l); }
QString TFmShowErr::email() const { return ui->EDEmail->text(); }
void TFmShowErr::setEmail(const QString &address) { ui->EDEmail->setText(address); }
QString TFmShowErr::computer() const { return ui->EDSysName->text(); }
void TFmShowErr::setComputer(const QString &name) { ui->EDSysName->setText(name); }
