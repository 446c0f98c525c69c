// What the tests of the assignment windows share: the program's connection
// to the private server, a small catalogue of users, admissions, periods and
// rights written afresh for every test, and helpers to drive the windows.
#pragma once

#include "recordingmessenger.h"
#include "testserver.h"

#include "base/centraldm.h"
#include "base/curuser.h"
#include "base/rightcode.h"
#include "widgets/clientdatasetgrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace TakhsisFixture {

using namespace Qt::StringLiterals;

// Runs `step` on the next modal dialog of type T once it is up.
template <typename T>
void whenModal(std::function<void(T *)> step)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, step] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            step(dialog);
            // A failed check must not leave the dialog waiting for ever.
            if (QTest::currentTestFailed() && dialog->isVisible())
                dialog->reject();
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
            qWarning("no modal dialog came up");
        }
    });
    timer->start(20);
}

// The texts of a grid, row by row, columns joined by "|".
inline QStringList gridRows(const TClientDataSetGrid *grid)
{
    QStringList rows;
    const QAbstractItemModel *m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (!grid->isColumnHidden(c))
                cells << m->index(r, c).data().toString();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// Selects rows of a multi-select grid as a user does with Ctrl and the mouse.
inline void ctrlClickRows(TClientDataSetGrid *grid, const QList<int> &rows)
{
    for (int row : rows) {
        const QRect rect = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    }
}

// Makes a cell of a grid current, as a click on it does.
inline void clickCell(TClientDataSetGrid *grid, int row, int column)
{
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

class Catalogue
{
public:
    RecordingMessenger messenger;
    std::unique_ptr<TCentralDm> dm;
    QSqlDatabase other; // the test's own connection: a second operator

    bool start()
    {
        if (!TestServer::instance().isRunning() || !TestServer::instance().writeProgramFolder(m_app.path()))
            return false;
        other = TestServer::instance().connect(u"other"_s);
        CurUser = TCurUser();
        CurUser.AppPath = m_app.path() + u'/';
        CurUser.ServerLogin = TestServer::instance().login();
        CurUser.ServerPassword = TestServer::instance().password();
        CurUser.UserCode = 1;
        CurUser.LoginDate = u"1403/05/20"_s;
        dm = std::make_unique<TCentralDm>(messenger);
        CentralDm = dm.get();
        return dm->ConnectCentralDb();
    }

    void stop()
    {
        CentralDm = nullptr;
        dm.reset();
    }

    // Users 1 to 5 (5 admitted nowhere); users 1 to 4 admitted to 101, 1 and
    // 2 to 100 and 201; three periods of 101, one of 201 and one of 301;
    // user 1 holds period 1 of 101 and some rights.
    void reset()
    {
        for (const char *table : {"DUsers", "UserTool", "UserSys", "Doreh", "Users"})
            exec(u"DELETE FROM "_s + QLatin1String(table));
        exec(u"INSERT INTO Users (Use01, Use02, Use03, Use09) VALUES "
             "(1, 'احمدي', 'علي', 'ali'), (2, 'كريمي', 'مريم', 'maryam'), (3, 'رضايي', 'حسن', 'hasan'), "
             "(4, 'محمدي', 'زهرا', 'zahra'), (5, 'نوري', 'سارا', 'sara')"_s);
        exec(u"INSERT INTO UserSys (Uss01, Uss02) VALUES (101, 4), (101, 2), (101, 3), (101, 1), "
             "(100, 1), (100, 2), (201, 1), (201, 2)"_s);
        exec(u"INSERT INTO Doreh (Dor01, Dor02, Dor03, Dor04, Dor05, Dor06) VALUES "
             "(101, 3, 'سال 1403', '1403/01/01', '1403/12/30', 'Acc03_3'), "
             "(101, 1, 'سال 1401', '1401/01/01', '1401/12/29', 'Acc01_1'), "
             "(101, 2, 'سال 1402', '1402/01/01', '1402/12/29', 'Acc02_2'), "
             "(201, 1, 'دبيرخانه 1401', '1401/01/01', '1401/12/29', 'Dab01_1'), "
             "(301, 1, 'پخش 1401', '1401/01/01', '1401/12/29', 'Pakhsh01_1')"_s);
        exec(u"INSERT INTO DUsers (Dus01, Dus02, Dus03, Dus98, Dus99) VALUES (101, 1, 1, 9, '1400/01/01')"_s);
        grant(101, 1, 1, 1);
        grant(101, 1, 20, 2);
        grant(101, 2, 1, 1);
        grant(100, 1, 3, 1);
        messenger.clear();
        for (auto &rights : CurUser.Rights)
            rights = {1, 1, 1, 1};
        CurMenu = 3;
    }

    // A rights row with every right granted, written by user 9 long ago.
    void grant(int system, int user, int item, int kind)
    {
        exec(u"INSERT INTO UserTool (Utl01, Utl02, Utl03, Utl04, Utl05, Utl06, Utl07, Utl08, Utl98, Utl99) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 9, '1400/01/01')"_s,
             {system, user, item, kind, RightCode(system, user, item, RightColumn::View),
              RightCode(system, user, item, RightColumn::Insert), RightCode(system, user, item, RightColumn::Delete),
              RightCode(system, user, item, RightColumn::Edit)});
    }

    QSqlQuery exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(other);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return q;
    }

    // The rows of a select, each row's columns joined by "|".
    QStringList rows(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = exec(sql, values);
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.isNull(i) ? QString() : q.value(i).toString().trimmed());
            out << cells.join(u'|');
        }
        return out;
    }

    void withoutRight(Right right) { CurUser.Rights[2][size_t(right)] = 0; }

private:
    QTemporaryDir m_app;
};

} // namespace TakhsisFixture
