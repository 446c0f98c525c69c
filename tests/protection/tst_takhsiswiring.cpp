// The protection window opens the three assignment windows by F11, F8 and
// F10, where it stands, and shows what they changed when they close.
#include "takhsisfixture.h"

#include "platform/processrunner.h"
#include "protection/gui/fmtakhsisdoreh.h"
#include "protection/gui/fmtakhsismenu.h"
#include "protection/gui/fmtakhsisuser.h"
#include "protection/gui/takhsiswindows.h"
#include "protection/gui/userfm.h"
#include "protection/protectioneditors.h"
#include "protection/takhsisdoreh.h"
#include "protection/takhsismenu.h"
#include "protection/takhsisuser.h"

#include <QAction>
#include <QComboBox>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace TakhsisFixture;

namespace {

class NoProcesses final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessRequest &) override { return {}; }
    bool startDetached(const QString &, const QStringList &, const QString &, qint64 *) override { return false; }
};

} // namespace

class TestTakhsisWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensEachWindowWhereItStands();

private:
    std::unique_ptr<TUserFm> openProtection(TUserFm::Page page);

    Catalogue m_db;
    NoProcesses m_runner;
};

void TestTakhsisWiring::initTestCase()
{
    REQUIRE_TEST_SERVER();
    QVERIFY2(m_db.start(), "the program could not connect to the test server");
    m_db.reset();
    RegisterAssignmentWindows();
}

void TestTakhsisWiring::cleanupTestCase()
{
    m_db.stop();
}

std::unique_ptr<TUserFm> TestTakhsisWiring::openProtection(TUserFm::Page page)
{
    auto window = std::make_unique<TUserFm>(m_db.messenger, m_runner);
    window->setActivePage(page);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the protection window did not show");
    auto *combo = window->findChild<QComboBox *>(u"SystemDBLookupComboBox"_s);
    const int index = combo->findData(101);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    window->findChild<QTabWidget *>(u"UserPC"_s)->setCurrentIndex(page);
    window->admissions().locate(u"Uss02"_s, 1);
    return window;
}

void TestTakhsisWiring::opensEachWindowWhereItStands()
{
    // F11 on the periods tab: the period manager on the system, the period
    // and the user; a period it assigns shows in the protection window.
    auto w = openProtection(TUserFm::DorehPage);
    QCOMPARE(w->currentPeriod(), 1);
    QCOMPARE(w->periods().rowCount(), 1);
    TakhsisPlace seen;
    whenModal<TFmTakhsisDoreh>([&](TFmTakhsisDoreh *d) {
        TakhsisDoreh &m = d->manager();
        seen = {m.b1System().intValue(u"Sys01"_s), 0, m.b1DUsers().intValue(u"Dus02"_s), 0,
                m.b1Doreh().intValue(u"Dor02"_s), 0};
        m.b3Users().locate(u"Use01"_s, 1);
        m.setView(TakhsisDoreh::ByUser);
        m.b3Users().locate(u"Use01"_s, 1);
        TakhsisDorehUser logic(m, *m.assignRequest());
        logic.open();
        logic.confirm({0});
        d->close();
    });
    w->findChild<QAction *>(u"DorehAction"_s)->trigger();
    QCOMPARE(seen.system, 101);
    QCOMPARE(seen.period, 1);
    QCOMPARE(seen.user, 1);
    QCOMPARE(w->periods().rowCount(), 2);

    // F8 on the reports tab: the menu manager on the reports, on the item.
    w = openProtection(TUserFm::ReportPage);
    QCOMPARE(w->currentMenuItem(), 20);
    int kind = -1, item = -1, holder = -1;
    whenModal<TFmTakhsisMenu>([&](TFmTakhsisMenu *d) {
        kind = d->manager().kindItem();
        item = d->manager().menus().intValue(u"Mns02"_s);
        holder = d->manager().holders().intValue(u"Utl02"_s);
        d->close();
    });
    w->findChild<QAction *>(u"MenuAction"_s)->trigger();
    QCOMPARE(kind, 1);
    QCOMPARE(item, 20);
    QCOMPARE(holder, 1);

    // F10 on the editing forms: the user manager on the user, the system
    // and the item; a right it clears shows in the protection window.
    w = openProtection(TUserFm::EditorPage);
    QCOMPARE(w->currentMenuItem(), 1);
    int user = -1, system = -1;
    whenModal<TFmTakhsisUser>([&](TFmTakhsisUser *d) {
        TakhsisUser &m = d->manager();
        user = m.users().intValue(u"Use01"_s);
        system = m.userSystems().intValue(u"Uss01"_s);
        item = m.rights().intValue(u"Utl03"_s);
        m.toggle(RightColumn::View);
        d->close();
    });
    w->findChild<QAction *>(u"UsersManagmentAction"_s)->trigger();
    QCOMPARE(user, 1);
    QCOMPARE(system, 101);
    QCOMPARE(item, 1);
    QCOMPARE(w->rights().value(u"Utl05"_s).toInt(), 0);
    QCOMPARE(w->rights().value(u"Utl03"_s).toInt(), 1);
}

QTEST_MAIN(TestTakhsisWiring)
#include "tst_takhsiswiring.moc"
