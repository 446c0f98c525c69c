#pragma once

#include "base/listquery.h"

#include <QDialog>

#include <memory>

class QSqlQueryModel;
class TCentralDm;

namespace Ui {
class TFmList;
}

// The list picker: a modal two-column list (code, title) of users, menu
// items, periods or a user's menu items on the central connection, narrowed
// as the user types into Edit1. The calling window creates it and calls
// ListSelect.
class TFmList : public QDialog
{
    Q_OBJECT

public:
    explicit TFmList(TCentralDm &dm, QWidget *parent = nullptr);
    ~TFmList() override;

    // Shows the picker modally for the list of `kind` ("UserTB", "SysMenu",
    // "SysDoreh", "Usertool"); returns the code of the chosen row, or 0 when
    // the picker was cancelled or the list was empty. For "Usertool" `title`
    // is the menu kind in decimal.
    int ListSelect(const QString &kind, int P1, const QString &title, int P2);

    // The list the picker shows (set by ListSelect before it opens).
    ListRequest request() const { return m_request; }
    // The code chosen by the last accept; 0 before.
    int chosenCode() const { return m_chosen; }
    // Re-runs the list with the filter text of Edit1. Errors of the query
    // are shown through the messenger and leave the list empty.
    void runFilter();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose();
    void closeList();

    std::unique_ptr<Ui::TFmList> ui;
    TCentralDm &m_dm;
    QSqlQueryModel *TempQuery;
    ListRequest m_request;
    int m_chosen = 0;
};
