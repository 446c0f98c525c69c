#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QAbstractItemView;
class QAction;
class QLineEdit;
class QRadioButton;
class QWidget;
class RecordEditor;

// Connects a window's controls to a RecordEditor the way data-aware controls
// followed their dataset: the edits show the current row and typing starts
// an edit (refused: the control shows the row again); the grid follows the
// current row and moving in it posts first (refused: it goes back); the
// dataset actions act on the editor and are enabled by its state; the
// window's action keys win over the keys of its edits.
class RecordEditorBinding : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        QAction *first = nullptr;
        QAction *prior = nullptr;
        QAction *next = nullptr;
        QAction *last = nullptr;
        QAction *insert = nullptr;
        QAction *remove = nullptr;
        QAction *post = nullptr;
        QAction *cancel = nullptr;
    };

    RecordEditorBinding(RecordEditor &editor, QWidget *window);

    void bindActions(const Actions &actions);
    // The grid shows the editor's rows in their order (a RecordListModel).
    void bindGrid(QAbstractItemView *grid);
    // An integer column takes the digits typed (Persian digits too), or null.
    void bindLineEdit(QLineEdit *edit, const QString &column);
    // One button per value of the column.
    void bindRadioButtons(const QList<QRadioButton *> &buttons, const QVariantList &values,
                          const QString &column);
    // The window's actions (QWidget::actions()) are reached by their keys
    // even while an edit or the grid has the focus.
    void giveActionKeysPrecedence();

    // Shows the current row in every bound control.
    void refreshAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct EditField
    {
        QPointer<QLineEdit> edit;
        QString column;
    };
    struct RadioField
    {
        QList<QRadioButton *> buttons;
        QVariantList values;
        QString column;
    };

    void refreshColumn(const QString &column);
    void showEdit(const EditField &field);
    void showRadio(const RadioField &field);
    void edited(const EditField &field);
    void syncGrid();
    int editorRow(int gridRow) const;
    int gridRow(int editorRow) const;
    void updateActions();
    bool matchesActionKey(QEvent *event) const;

    RecordEditor &m_editor;
    QWidget *m_window;
    Actions m_actions;
    QPointer<QAbstractItemView> m_grid;
    QList<EditField> m_edits;
    QList<RadioField> m_radios;
    QLineEdit *m_typing = nullptr;
    bool m_syncing = false;
};
