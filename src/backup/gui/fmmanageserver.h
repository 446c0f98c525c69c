#pragma once

#include <QDialog>

#include <memory>

class Clock;
class Messenger;
class ProcessRunner;
class ServerConnections;

namespace Ui {
class TFmManageServer;
}

// Server connections: every session of the server with the suite's user at
// its computer; an administrator with the delete right ends a session.
class TFmManageServer : public QDialog
{
    Q_OBJECT

public:
    TFmManageServer(QWidget *parent, Messenger &messenger, const Clock &clock,
                    ProcessRunner &runner);
    ~TFmManageServer() override;

    ServerConnections &connections() const { return *m_connections; }
    // The row of the list model under the grid's current row, -1 when none.
    int currentRow() const;
    // Makes the row of the list model current.
    void setCurrentRow(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshList();
    void killCurrent();
    void showCurrent();
    void moveBy(int step);

    std::unique_ptr<Ui::TFmManageServer> ui;
    Messenger &m_messenger;
    std::unique_ptr<ServerConnections> m_connections;
};
