#pragma once

#include <QDialog>
#include <memory>

class Messenger;
class ProcessRunner;
class RecordEditorBinding;
class RecordListModel;
class TFmChangeRamz;
class TFmConfirmRamz;
class UserEditor;

namespace Ui {
class TDefUserFm;
}

// The users window (tool 1): the list of users and the detail of the current
// one. Its rules live in UserEditor; the window shows the row, passes on what
// is typed and answers the password questions with its two dialogs.
class TDefUserFm : public QDialog
{
    Q_OBJECT

public:
    // Works on CentralDm, which must exist. userCode (the window's Tag):
    // the user to show first; 0, or a code that is not listed, shows the
    // first user. The runner runs the computer picker's commands.
    TDefUserFm(Messenger &messenger, ProcessRunner &runner, QWidget *parent = nullptr, int userCode = 0);
    ~TDefUserFm() override;

    int Tag() const { return m_tag; }
    void setTag(int userCode) { m_tag = userCode; }

    UserEditor &editor() const { return *m_editor; }
    TFmConfirmRamz *FmConfirmRamz() const { return m_confirmRamz; }
    TFmChangeRamz *FmChangeRamz() const { return m_changeRamz; }

    // Closing posts a pending edit first; a refused post keeps the window open.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Prompts;

    void insertUser();
    void search();
    void help();
    void pickComputer();
    void passwordEdited(const QString &text);
    void focusField(const QString &field);

    std::unique_ptr<Ui::TDefUserFm> ui;
    Messenger &m_messenger;
    ProcessRunner &m_runner;
    int m_tag = 0;
    TFmConfirmRamz *m_confirmRamz;
    TFmChangeRamz *m_changeRamz;
    std::unique_ptr<Prompts> m_prompts;
    std::unique_ptr<UserEditor> m_editor;
    RecordListModel *m_model = nullptr;
    RecordEditorBinding *m_binding = nullptr;
};

// The users window on `owner`, shown modally on `userCode` (0: the first
// user) and freed when it closes. The protection window sets CurMenu back
// to its own tool afterwards.
void ShowDefUserFm(QWidget *owner, Messenger &messenger, ProcessRunner &runner, int userCode = 0);
